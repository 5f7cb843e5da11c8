// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page_scripts.h"
#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/temp_folder.h"
#include "tests/e2e/support/x_client.h"
#include "tests/e2e/support/x_session.h"

namespace inkveil::e2e {

inline constexpr const char* kOverlayTitle = "Inkveil";
inline constexpr Rgb kOrange = Rgb::from_hex(0xFFA300);
/// Where the pointer waits while pixels are read, so that its picture covers none of them.
inline constexpr Point kPointerPark{1700, 80};

struct OverlayOptions {
    XSessionOptions session;
    /// Extra environment for the program, e.g. GDK_SCALE.
    std::vector<std::pair<std::string, std::string>> environment;
    Input stdin_input = Input::Null;
    Capture stdout_capture = Capture::File;
    Capture stderr_capture = Capture::File;
    /// Whether the program loads the page-script module, for `run_page_script`.
    bool page_scripts = false;
};

/// The real program on a private X server with a window manager and a compositor, with its own
/// data folders. Stops everything it started when it goes.
class OverlayProgram {
public:
    static std::expected<OverlayProgram, std::string> start(OverlayOptions options = {});

    /// Waits for the overlay to appear at start and vanish once its page has loaded.
    testing::AssertionResult wait_until_loaded();
    /// Presses the hot key and waits for the window to be shown (mapped) and focused.
    testing::AssertionResult show();
    /// Waits until the keyboard focus is on a window that stays, so that a key press is not lost.
    testing::AssertionResult wait_for_keyboard_focus() const;
    /// Moves the pointer out of the way of the pixels a test reads.
    void park_pointer() const;
    /// Presses the hot key and waits for the window to be hidden.
    testing::AssertionResult hide();
    /// Parks the pointer and waits until the pixel at `point` has `colour` on screen.
    testing::AssertionResult wait_for_pixel(Point point, Rgb colour);
    /// Drags a horizontal stroke from `from`, `length` pixels long, in steps the page sees one
    /// by one.
    void stroke(Point from, int length);
    /// Saves a screenshot of the whole screen under the build folder for a person to look at.
    void save_screenshot(const std::string& name) const;

    /// Runs `body` in the page as the body of an async function, as a script of the page
    /// would, and returns the JSON form of its result (needs `page_scripts`).
    std::expected<std::string, std::string> run_page_script(std::string_view body);

    /// The live web processes below the program.
    std::vector<pid_t> web_processes();
    /// Waits until the program has one web process and it is not `previous`, and returns it.
    std::expected<pid_t, std::string> wait_for_web_process(pid_t previous);
    /// Presses the hot key until the overlay is shown and focused, which it is once the page
    /// has loaded again after its web process ended and taken the hot key back.
    testing::AssertionResult show_once_loaded();

    /// Starts another copy of the program on the same display.
    std::expected<ChildProcess, std::string> start_another() const;

    XSession& session() { return *m_session; }
    XClient& client() { return *m_client; }
    ChildProcess& process() { return *m_process; }
    WindowId window() const { return m_window; }
    const std::filesystem::path& data_home() const { return m_data->path(); }

private:
    OverlayProgram() = default;
    std::expected<ChildProcess, std::string> spawn(const std::string& name,
                                                   const PageScripts* scripts = nullptr) const;
    /// Whether `window` is the overlay or one of its ancestors below the root, such as the
    /// window manager's frame.
    bool encloses_overlay(WindowId window) const;

    OverlayOptions m_options;
    std::optional<TempFolder> m_data;
    std::optional<XSession> m_session;
    std::optional<XClient> m_client;
    std::optional<ChildProcess> m_process;
    std::optional<PageScripts> m_scripts;
    WindowId m_window = 0;
};

/// A test of the real program: `SetUp` starts it on a session of its own and waits until its
/// page has loaded and hidden the overlay. When the test fails, the program's error output is
/// printed.
class OverlayTest : public testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override;
    /// Starts the program with `options` and waits until it has loaded.
    void start(OverlayOptions options);

    OverlayProgram& overlay() { return *m_overlay; }
    XClient& client() { return m_overlay->client(); }

private:
    std::optional<OverlayProgram> m_overlay;
};

/// Runs the program with its own data folders and these changes to the inherited environment
/// (a value of none removes the variable), and waits for its exit.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
struct FinishedRun {
    std::optional<int> exit_code;
    std::string standard_error;
};
FinishedRun run_to_exit(const EnvironmentChanges& changes);

Deadline startup_deadline();
Deadline action_deadline();

}  // namespace inkveil::e2e
