// SPDX-License-Identifier: MIT
// The program as a process: the name that ps, pgrep and kill find it by, and a start with a
// standard stream closed, as some launchers and service managers start programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "overlay_program.h"

using namespace inkveil::e2e;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

constexpr std::string_view kInvokeMyCustomCommand =
    "return await window.__CASEMENT__.core.invoke('my_custom_command')";

std::string first_line_of(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

std::vector<std::string> thread_names(pid_t pid) {
    std::vector<std::string> names;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        names.push_back(first_line_of(task.path() / "comm"));
    }
    return names;
}

class OverlayProcess : public OverlayTest {
protected:
    void SetUp() override {
        OverlayOptions options;
        options.page_scripts = true;
        start(std::move(options));
    }
};

struct ClosedStream {
    const char* name;
    Input input = Input::Null;
    Capture output = Capture::File;
    Capture error = Capture::File;
};

void PrintTo(const ClosedStream& stream, std::ostream* out) {
    *out << stream.name;
}

class OverlayWithAClosedStream : public OverlayTest,
                                 public testing::WithParamInterface<ClosedStream> {
protected:
    void SetUp() override {
        OverlayOptions options;
        options.stdin_input = GetParam().input;
        options.stdout_capture = GetParam().output;
        options.stderr_capture = GetParam().error;
        options.page_scripts = true;
        start(std::move(options));
    }
};

}  // namespace

TEST_F(OverlayProcess, IsCalledByTheProgramsNameAndItsWorkersByTheirs) {
    const auto pid = overlay().process().pid();
    EXPECT_EQ(first_line_of(std::filesystem::path("/proc") / std::to_string(pid) / "comm"),
              "inkveil");
    // The command runs on a worker thread, which is started for it.
    ASSERT_EQ(overlay().run_page_script(kInvokeMyCustomCommand), "null");
    EXPECT_THAT(thread_names(pid), Contains("casement-worker"));
}

TEST_P(OverlayWithAClosedStream, ACommandAndARestartedPageLeaveTheHotKeyAndEscapeWorking) {
    // The command writes its line to standard output, and the restart of the page writes one
    // to the error output: a closed stream drops it, and nothing else changes.
    EXPECT_EQ(overlay().run_page_script(kInvokeMyCustomCommand), "null");
    ASSERT_TRUE(overlay().show());
    ASSERT_TRUE(overlay().hide());

    const auto web = overlay().wait_for_web_process(0);
    ASSERT_TRUE(web) << web.error();
    ASSERT_EQ(::kill(*web, SIGKILL), 0);
    const auto next = overlay().wait_for_web_process(*web);
    ASSERT_TRUE(next) << next.error();
    ASSERT_TRUE(overlay().show_once_loaded());
    ASSERT_TRUE(overlay().hide());
    ASSERT_TRUE(overlay().show());

    ASSERT_TRUE(client().key("Escape"));
    EXPECT_EQ(overlay().process().wait_exit(action_deadline()), 0);
    if (GetParam().output != Capture::Closed) {
        EXPECT_EQ(overlay().process().stdout_text(), "Called from main\n");
    }
    if (GetParam().error != Capture::Closed) {
        EXPECT_THAT(overlay().process().stderr_text(),
                    HasSubstr("the page of window `main` ended; loading it again\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachStream, OverlayWithAClosedStream,
    testing::Values(ClosedStream{.name = "StandardInput", .input = Input::Closed},
                    ClosedStream{.name = "StandardOutput", .output = Capture::Closed},
                    ClosedStream{.name = "ErrorOutput", .error = Capture::Closed}),
    [](const testing::TestParamInfo<ClosedStream>& param_info) {
        return std::string(param_info.param.name);
    });
