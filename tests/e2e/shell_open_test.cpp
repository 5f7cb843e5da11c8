// SPDX-License-Identifier: MIT
// Hostile targets for the Shell module's "open": each is refused by the open-link check, or
// handed to the desktop's default handler as one argument, never through a shell.
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "page_test.h"
#include "shell/glib/ref.h"
#include "shell/glib/signal_guard.h"
#include "tests/e2e/harness/main_loop_pump.h"

namespace inkveil::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view handler_id = "inkveil-test-recorder.desktop";
constexpr std::string_view schemes[] = {"http", "https", "mailto", "tel"};

const std::string pattern_refusal =
    R"(shell error: failed to open: the argument at position 0 does not match the open-link )"
    R"(pattern ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

std::string program_refusal(std::string_view program) {
    return "opening with the program `" + std::string(program) +
           "` is not allowed; no program may be run by name";
}

void write_file(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

/// A target for `shell.open`, with the program to open it with if any, and what must come
/// of it: the page's call refused with `refusal`, or else the handler run with the target,
/// unchanged, as its one argument.
struct OpenCase {
    std::string name;
    std::string target;
    std::optional<std::string> with;
    std::optional<std::string> refusal;
};

/// The desktop's default handler for web, mail and phone links, in this process's own data
/// and configuration folders: a script that records each run's arguments in a file of its
/// own under `calls()`.
class ShellOpenTest : public PageTest {
protected:
    void SetUp() override {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(data, nullptr);
        ASSERT_NE(config, nullptr);
        // The same files in every test of the process: GLib keeps what it read once.
        m_folder = fs::path(data) / "recorder";
        fs::remove_all(m_folder);
        fs::create_directories(calls());
        const auto recorder = m_folder / "recorder";
        write_file(recorder, "#!/bin/sh\nrecord=$(mktemp '" + calls().string() +
                                 "/run.XXXXXX') || exit 1\n"
                                 "printf '%s\\0' \"$#\" \"$@\" > \"$record\"\n"
                                 "mv \"$record\" \"$record.done\"\n");
        fs::permissions(recorder, fs::perms::owner_all);

        std::string mime_types;
        std::string defaults = "[Default Applications]\n";
        for (const auto scheme : schemes) {
            mime_types += "x-scheme-handler/" + std::string(scheme) + ";";
            defaults +=
                "x-scheme-handler/" + std::string(scheme) + "=" + std::string(handler_id) + "\n";
        }
        write_file(fs::path(data) / "applications" / handler_id,
                   "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" +
                       recorder.string() + " %u\nMimeType=" + mime_types + "\n");
        write_file(fs::path(config) / "mimeapps.list", defaults);

        ASSERT_NO_FATAL_FAILURE(open("index.html"));
    }

    fs::path calls() const { return m_folder / "calls"; }
    /// Where a command that a shell ran out of a target would leave its mark.
    fs::path sentinel() const { return m_folder / "opened-by-a-shell"; }

    std::vector<fs::path> finished_runs() const {
        std::vector<fs::path> runs;
        for (const auto& entry : fs::directory_iterator(calls())) {
            if (entry.path().extension() == ".done") runs.push_back(entry.path());
        }
        return runs;
    }

    /// Waits until a run of the handler has recorded its arguments, and takes its record.
    std::expected<std::vector<std::string>, std::string> take_run() {
        // The folder's monitor wakes the main loop when the record appears.
        auto folder = casement::glib::Ref<GFile>::adopt(g_file_new_for_path(calls().c_str()));
        auto monitor = casement::glib::Ref<GFileMonitor>::adopt(
            g_file_monitor_directory(folder.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
        if (!monitor) return std::unexpected("the record folder cannot be watched");
        casement::glib::SignalGuard changed(
            monitor.get(), g_signal_connect(monitor.get(), "changed", G_CALLBACK(+[] {}), nullptr));
        if (!pump_until([&] { return !finished_runs().empty(); }, step_deadline())) {
            return std::unexpected("the handler did not run in time");
        }
        const auto runs = finished_runs();
        if (runs.size() != 1) return std::unexpected(std::to_string(runs.size()) + " runs");
        std::ifstream file(runs.front(), std::ios::binary);
        std::vector<std::string> fields;
        for (std::string field; std::getline(file, field, '\0');) fields.push_back(field);
        fs::remove(runs.front());
        return fields;
    }

private:
    fs::path m_folder;
};

TEST_F(ShellOpenTest, TargetsAreRefusedOrHandedOverAsOneArgumentWithoutAShell) {
    const auto touch = "touch " + sentinel().string();
    const std::string long_target = "https://a" + std::string(100 * 1024, 'x');
    const auto handed = [](std::string name, std::string target) {
        return OpenCase{std::move(name), std::move(target), std::nullopt, std::nullopt};
    };
    const auto refused = [](std::string name, std::string target, std::string refusal,
                            std::optional<std::string> with = std::nullopt) {
        return OpenCase{std::move(name), std::move(target), std::move(with), std::move(refusal)};
    };
    const OpenCase cases[] = {
        handed("CommandSubstitution", "https://example.com/$(" + touch + ")"),
        handed("Backticks", "https://example.com/`" + touch + "`"),
        handed("Semicolon", "https://example.com/;" + touch),
        handed("Pipe", "https://example.com/|" + touch),
        handed("AndAnd", "https://example.com/&&" + touch),
        handed("Newline", "https://example.com/\n" + touch),
        handed("QuotesSpacesGlobsAndFieldCodes",
               "https://example.com/ 'a' \"b\" \\c $HOME * ~ %u %f %%"),
        handed("MailtoWithMetacharacters", "mailto:ada@example.com?subject=$(" + touch + ")&b=;|"),
        handed("TelWithBackticks", "tel:123;ext=`" + touch + "`"),
        handed("NonAscii", "https://例え.jp/ü?q=ß"),
        refused("FileUri", "file:///etc/passwd", pattern_refusal),
        refused("JavascriptUri", "javascript:alert(document.cookie)", pattern_refusal),
        refused("MetacharacterInTheHost", "https://$(" + touch + ")", pattern_refusal),
        refused("LeadingNewline", "\nhttps://example.com", pattern_refusal),
        refused("OptionLike", "--help https://example.com", pattern_refusal),
        refused("WithAProgram", "https://example.com", program_refusal("sh"), "sh"),
        refused("WithAShellLine", "https://example.com", program_refusal("sh -c '" + touch + "'"),
                "sh -c '" + touch + "'"),
        // The target is checked before the program.
        refused("WithAProgramAndARefusedTarget", "file:///etc/passwd", pattern_refusal, "sh"),
        handed("LongText", long_target),
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto call = "window.__CASEMENT__.shell.open(" + js_string(c.target) +
                          (c.with ? ", " + js_string(*c.with) : "") + ")";
        auto settled = harness().settle(call, step_deadline());
        ASSERT_TRUE(settled) << settled.error();
        if (c.refusal) {
            EXPECT_FALSE(settled->fulfilled);
            EXPECT_EQ(settled->value, Json(*c.refusal));
            continue;
        }
        EXPECT_TRUE(settled->fulfilled) << settled->value;
        EXPECT_EQ(settled->value, Json(nullptr));
        if (!settled->fulfilled) continue;
        auto run = take_run();
        ASSERT_TRUE(run) << run.error();
        const std::vector<std::string> expected = {"1", c.target};
        EXPECT_TRUE(*run == expected)
            << run->size()
            << " fields: " << Json(*run).dump(-1, ' ', false, Json::error_handler_t::replace);
        // A shell would have run the command before the handler.
        EXPECT_FALSE(fs::remove(sentinel()));
    }

    EXPECT_TRUE(finished_runs().empty());
    EXPECT_FALSE(fs::exists(sentinel()));
    auto settled = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'Ada'})",
                                    step_deadline());
    ASSERT_TRUE(settled) << settled.error();
    EXPECT_EQ(settled->value, Json(greeting("Ada")));
}

}  // namespace
}  // namespace inkveil::e2e
