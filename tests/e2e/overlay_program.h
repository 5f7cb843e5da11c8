// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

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
    Capture stdout_capture = Capture::File;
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

    /// Starts another copy of the program on the same display.
    std::expected<ChildProcess, std::string> start_another() const;

    XSession& session() { return *m_session; }
    XClient& client() { return *m_client; }
    ChildProcess& process() { return *m_process; }
    WindowId window() const { return m_window; }
    const std::filesystem::path& data_home() const { return m_data->path(); }

private:
    OverlayProgram() = default;
    std::expected<ChildProcess, std::string> spawn(const std::string& name) const;
    /// Whether `window` is the overlay or one of its ancestors below the root, such as the
    /// window manager's frame.
    bool encloses_overlay(WindowId window) const;

    OverlayOptions m_options;
    std::optional<TempFolder> m_data;
    std::optional<XSession> m_session;
    std::optional<XClient> m_client;
    std::optional<ChildProcess> m_process;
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
