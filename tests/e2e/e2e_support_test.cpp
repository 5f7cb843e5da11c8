// SPDX-License-Identifier: MIT
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/key_combo.h"
#include "tests/e2e/support/process_list.h"
#include "tests/e2e/support/temp_folder.h"
#include "tests/e2e/support/wait.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

testing::AssertionResult no_children_left() {
    const auto children = children_of(::getpid());
    if (children.empty()) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "still running:";
    for (const auto& child : children) failure << " " << child.name << " (" << child.pid << ")";
    return failure;
}

}  // namespace

// Key combinations.

struct ComboCase {
    const char* text;
    std::vector<KeySymbol> modifiers;
    KeySymbol key;
};

TEST(KeyCombo, ParsesModifiersAndKeysymNames) {
    const ComboCase cases[] = {
        {"ctrl+shift+m", {XK_Control_L, XK_Shift_L}, XK_m},
        {"control+M", {XK_Control_L}, XK_M},
        {"Escape", {}, XK_Escape},
        {"space", {}, XK_space},
        {"KP_1", {}, XK_KP_1},
        {"shift+1", {XK_Shift_L}, XK_1},
        {"alt+super+meta+F1", {XK_Alt_L, XK_Super_L, XK_Meta_L}, XK_F1},
        {"Num_Lock+Tab", {XK_Num_Lock}, XK_Tab},
        {"shift+plus", {XK_Shift_L}, XK_plus},
    };
    for (const auto& test : cases) {
        const auto combo = KeyCombo::parse(test.text);
        ASSERT_TRUE(combo) << test.text << ": " << combo.error();
        EXPECT_EQ(combo->modifiers, test.modifiers) << test.text;
        EXPECT_EQ(combo->key, test.key) << test.text;
    }
}

TEST(KeyCombo, RejectsEmptyPiecesAndUnknownNames) {
    for (const char* text : {"", "ctrl+", "+m", "ctrl++m", "ctrl+nosuchkey", "ctrl"}) {
        const auto combo = KeyCombo::parse(text);
        // "ctrl" is only a modifier alias, not the name of a key.
        EXPECT_FALSE(combo) << "\"" << text << "\" parsed";
    }
}

// Waiting.

TEST(WaitUntil, ReturnsOnceThePredicateHolds) {
    int calls = 0;
    EXPECT_TRUE(wait_until(
        "the third call", [&] { return ++calls == 3; }, Deadline::in(5s), 1ms));
    EXPECT_EQ(calls, 3);
}

TEST(WaitUntil, TimesOutSayingWhatAndTheLastReason) {
    const auto result = wait_until(
        "a miracle", [] { return testing::AssertionFailure() << "pixel is #000000"; },
        Deadline::in(30ms));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("waiting for a miracle"), std::string::npos) << message;
    EXPECT_NE(message.find("pixel is #000000"), std::string::npos) << message;
}

// Child processes.

class ChildProcessTest : public testing::Test {
protected:
    void SetUp() override {
        auto created = TempFolder::create("e2e-child-");
        ASSERT_TRUE(created) << created.error();
        folder.emplace(std::move(*created));
    }
    void TearDown() override { EXPECT_TRUE(no_children_left()); }

    ChildProcess spawn(std::vector<std::string> argv, Capture capture = Capture::File,
                       Environment environment = Environment::inherit()) {
        ChildOptions options;
        options.argv = std::move(argv);
        options.environment = std::move(environment);
        options.output_folder = folder->path();
        options.stdout_capture = capture;
        options.stderr_capture = capture;
        auto child = ChildProcess::spawn(std::move(options));
        if (!child) ADD_FAILURE() << child.error();
        return std::move(*child);
    }

    std::optional<TempFolder> folder;
};

TEST_F(ChildProcessTest, ReportsExitCodesAndSignalsAsAShellDoes) {
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0},
                 {"exit 3", 3},
                 {"kill -TERM $$", 128 + SIGTERM},
                 {"kill -KILL $$", 128 + SIGKILL}};
    for (const auto& test : cases) {
        for (const Capture capture : {Capture::File, Capture::Pipe}) {
            auto child = spawn({"sh", "-c", test.script}, capture);
            EXPECT_EQ(child.wait_exit(Deadline::in(10s)), test.status) << test.script;
        }
    }
}

TEST_F(ChildProcessTest, CapturesEachStreamToAFileOrAPipe) {
    for (const Capture capture : {Capture::File, Capture::Pipe}) {
        auto child =
            spawn({"sh", "-c", "echo out; echo err >&2; read line; echo \"in:$line\""}, capture);
        ASSERT_EQ(child.wait_exit(Deadline::in(10s)), 0);
        EXPECT_EQ(child.stdout_text(), "out\nin:\n");
        EXPECT_EQ(child.stderr_text(), "err\n");
        EXPECT_EQ(child.output_path(Stream::Stdout).has_value(), capture == Capture::File);
    }
    // A second child with the same name gets files of its own.
    auto first = spawn({"sh", "-c", "echo first"});
    auto second = spawn({"sh", "-c", "echo second"});
    ASSERT_EQ(first.wait_exit(Deadline::in(10s)), 0);
    ASSERT_EQ(second.wait_exit(Deadline::in(10s)), 0);
    EXPECT_EQ(first.stdout_text(), "first\n");
    EXPECT_EQ(second.stdout_text(), "second\n");
    EXPECT_NE(first.output_path(Stream::Stdout), second.output_path(Stream::Stdout));
}

TEST_F(ChildProcessTest, StartsWithTheEnvironmentAsked) {
    ::setenv("E2E_INHERITED", "kept", 1);
    ::setenv("E2E_REMOVED", "present", 1);
    auto child =
        spawn({"sh", "-c", "echo \"$E2E_INHERITED ${E2E_REMOVED-unset} $E2E_ADDED\""},
              Capture::File, Environment::inherit().unset("E2E_REMOVED").set("E2E_ADDED", "added"));
    ASSERT_EQ(child.wait_exit(Deadline::in(10s)), 0);
    EXPECT_EQ(child.stdout_text(), "kept unset added\n");

    auto bare = spawn({"/usr/bin/env"}, Capture::File, Environment::empty().set("ONLY", "this"));
    ASSERT_EQ(bare.wait_exit(Deadline::in(10s)), 0);
    EXPECT_EQ(bare.stdout_text(), "ONLY=this\n");
}

TEST_F(ChildProcessTest, WaitsForOutputOnAPipeItNeverDrains) {
    auto child = spawn({"sh", "-c", "echo ready; exec sleep 1000"}, Capture::Pipe);
    EXPECT_TRUE(child.wait_for_output("ready", Deadline::in(10s)));
    EXPECT_FALSE(child.wait_for_output("never", Deadline::in(50ms)));
    EXPECT_FALSE(child.exit_status());
}

TEST_F(ChildProcessTest, ClosingThePipeEndsAWriterWithSigpipe) {
    auto child = spawn({"sh", "-c", "while :; do echo x; done"}, Capture::Pipe);
    ASSERT_TRUE(child.wait_for_output("x", Deadline::in(10s)));
    child.close_pipe(Stream::Stdout);
    EXPECT_EQ(child.wait_exit(Deadline::in(10s)), 128 + SIGPIPE);
}

TEST_F(ChildProcessTest, TerminateEscalatesToSigkill) {
    auto child = spawn({"sh", "-c", "trap '' TERM; echo armed; while :; do sleep 0.05; done"});
    ASSERT_TRUE(child.wait_for_output("armed", Deadline::in(10s)));
    EXPECT_EQ(child.terminate(100ms), 128 + SIGKILL);
}

TEST_F(ChildProcessTest, DestructionEndsTheWholeProcessGroup) {
    pid_t leader = 0;
    pid_t grandchild = 0;
    {
        // A reader that never reads: the destructor must not wait on the full pipe either.
        auto child = spawn({"sh", "-c", "sleep 1000 & echo $!; exec yes"}, Capture::Pipe);
        ASSERT_TRUE(child.wait_for_output("\n", Deadline::in(10s)));
        leader = child.pid();
        grandchild = std::stoi(child.stdout_text());
        EXPECT_TRUE(alive(grandchild));
        EXPECT_EQ(processes_in_group(leader).size(), 2u);
    }
    EXPECT_FALSE(alive(leader));
    EXPECT_TRUE(wait_until(
        "the orphaned grandchild to end", [&] { return !alive(grandchild); }, Deadline::in(5s)));
}

TEST_F(ChildProcessTest, FailsToSpawnWhatCannotRun) {
    ChildOptions options;
    options.argv = {"no-such-program-e2e"};
    options.output_folder = folder->path();
    EXPECT_FALSE(ChildProcess::spawn(options));
    options.argv = {folder->path().string()};
    EXPECT_FALSE(ChildProcess::spawn(options));
    options.argv = {"true"};
    options.output_folder.clear();
    EXPECT_FALSE(ChildProcess::spawn(options));
}
