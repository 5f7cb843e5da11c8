// SPDX-License-Identifier: MIT
// The overlay window as a user meets it: full screen, frameless, see-through, and the ways the
// program starts and ends.
// GoogleTest goes first: Xlib's macros (None among them) would break its headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "overlay_program.h"
#include "tests/e2e/support/wait.h"

using namespace inkveil::e2e;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

OverlayProgram start_overlay(OverlayOptions options = {}) {
    auto program = OverlayProgram::start(std::move(options));
    if (!program) throw std::runtime_error(program.error());
    return std::move(*program);
}

/// Asks the window manager to close `window`, as a click on a close button or Alt+F4 does.
void request_close(const XClient& client, WindowId window) {
    auto* display = client.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // a request from a pager or the like: no timestamp check
    XSendEvent(display, client.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

}  // namespace

TEST(OverlayWindow, CoversTheWholeScreenWithoutFrameAndIsNotKeptAbove) {
    auto overlay = start_overlay();
    auto& client = overlay.client();
    const auto window = client.wait_for_window_mapped(kOverlayTitle, startup_deadline());
    ASSERT_TRUE(window) << window.error();

    EXPECT_TRUE(wait_until("overlay covers the screen",
                           [&] { return client.geometry(*window) == client.screen(); },
                           action_deadline()))
        << "geometry " << client.geometry(*window).value_or(Rect{}) << ", screen " << client.screen();
    const auto state = client.net_wm_state(*window);
    EXPECT_THAT(state, Contains("_NET_WM_STATE_FULLSCREEN"));
    EXPECT_THAT(state, Not(Contains("_NET_WM_STATE_ABOVE")));
    EXPECT_THAT(state, Not(Contains("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_EQ(client.motif_decorations(*window), 0u);
    // Docks and task switchers match the class to the desktop entry and icon of that name.
    EXPECT_EQ(client.wm_class(*window), (WmClass{"com.inkveil.dev", "com.inkveil.dev"}));
    overlay.save_screenshot("loading");
}

TEST(OverlayWindow, TheDesktopShowsThroughWhereNothingIsDrawn) {
    auto overlay = start_overlay();
    ASSERT_TRUE(overlay.wait_until_loaded());
    ASSERT_TRUE(overlay.show());
    auto& client = overlay.client();

    // A dot proves the overlay is on screen and painted; everywhere else shows the root colour.
    client.click({600, 400});
    ASSERT_TRUE(overlay.wait_for_pixel({600, 400}, kOrange));
    const auto shot = client.capture_root();  // the pointer is parked in the top right
    overlay.save_screenshot("see-through");
    for (const Point point : {Point{0, 0}, Point{1919, 0}, Point{0, 1079}, Point{1919, 1079},
                              Point{960, 540}, Point{600, 420}}) {
        EXPECT_EQ(shot.pixel(point), kRootColour) << "at " << point;
    }
}

TEST(OverlayWindow, KeepsItsProfileFolderUnderTheUsersDataFolder) {
    auto overlay = start_overlay();
    ASSERT_TRUE(overlay.wait_until_loaded());
    const auto profile = overlay.data_home() / "data" / "com.inkveil.dev";
    EXPECT_TRUE(std::filesystem::is_directory(profile)) << profile;
    EXPECT_FALSE(std::filesystem::is_empty(profile)) << "the web view keeps nothing there";
}

TEST(OverlayWindow, ClosingItThroughTheWindowManagerEndsTheProgramWithCodeZero) {
    auto overlay = start_overlay();
    ASSERT_TRUE(overlay.wait_until_loaded());
    ASSERT_TRUE(overlay.show());
    request_close(overlay.client(), overlay.window());
    EXPECT_EQ(overlay.process().wait_exit(action_deadline()), 0);
}

TEST(OverlayStart, WithoutADisplayFailsWithCode101AndTheReport) {
    const auto run = run_to_exit({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_THAT(run.standard_error, StartsWith("thread 'main' failed at host/start_up.cpp:"));
    EXPECT_THAT(run.standard_error, HasSubstr(": error while running the application: Display("));
    EXPECT_THAT(run.standard_error,
                HasSubstr("\nnote: for a backtrace, run the program under gdb with "
                          "`break casement::stop_process` set\n"));
}

TEST(OverlayStart, AProfileFolderThatCannotBeCreatedFailsWithCode101) {
    auto session = XSession::start(XSessionOptions::bare());
    ASSERT_TRUE(session) << session.error();
    auto folder = TempFolder::create("inkveil-e2e-");
    ASSERT_TRUE(folder) << folder.error();
    // A folder cannot be made below a plain file.
    const auto file = folder->path() / "plain-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        std::string data_home;
        /// The data folder as the report writes it.
        std::string reported;
    };
    const Case cases[] = {
        {(file / "data").string(), (file / "data").string()},
        // A folder name that is not UTF-8 is still reported, its stray byte written visibly.
        {(file / "dat\xff").string(), (file / "dat").string() + "\\xff"},
        // Nor can it steer a terminal: a C1 control (CSI, then "2J" erases the screen) and DEL
        // are escaped.
        {(file / "dat\xc2\x9b\x32J\x7f").string(), (file / "dat").string() + "\\u009b2J\\u007f"},
    };
    for (const auto& [data_home, reported] : cases) {
        SCOPED_TRACE(reported);
        const auto run =
            run_to_exit({{"DISPLAY", session->display_name()}, {"XDG_DATA_HOME", data_home}});
        EXPECT_EQ(run.exit_code, 101);
        EXPECT_THAT(run.standard_error, StartsWith("thread 'main' failed at host/start_up.cpp:"));
        EXPECT_THAT(run.standard_error, HasSubstr(": error while running the application: Io(\"the "
                                                  "profile folder " +
                                                  reported +
                                                  "/com.inkveil.dev could not be "
                                                  "created: Not a directory\")\n"));
    }
}
