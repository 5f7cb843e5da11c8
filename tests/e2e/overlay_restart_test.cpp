// SPDX-License-Identifier: MIT
// The page's web process dying under the overlay: the program hides the window, loads the page
// afresh and takes the hot key back, and stops with the fault report when the page keeps dying.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_program.h"
#include "tests/e2e/support/process_list.h"
#include "tests/e2e/support/wait.h"

using namespace inkveil::e2e;
using ::testing::HasSubstr;

namespace {

/// The kernel keeps only the first 15 bytes of a process name.
constexpr std::string_view kWebProcessName = std::string_view("WebKitWebProcess").substr(0, 15);

/// How long one press of the hot key may take to show the overlay before the next press.
constexpr auto kPressAnswer = std::chrono::seconds(1);

/// The live web processes below `program`.
std::vector<pid_t> web_processes(pid_t program) {
    std::vector<pid_t> result;
    for (const auto& info : descendants_of(program)) {
        if (info.name == kWebProcessName && info.state != 'Z') result.push_back(info.pid);
    }
    return result;
}

std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

class OverlayRestart : public OverlayTest {
protected:
    /// Waits until the program has one web process and it is not `previous`, and returns it.
    std::optional<pid_t> wait_for_web_process(pid_t previous) {
        std::vector<pid_t> found;
        const auto started = wait_until(
            "one web process other than the last one",
            [&] {
                found = web_processes(overlay().process().pid());
                return found.size() == 1 && found.front() != previous;
            },
            startup_deadline());
        if (!started) {
            ADD_FAILURE() << started.message() << "; found " << found.size();
            return std::nullopt;
        }
        return found.front();
    }

    /// Presses the hot key until the overlay is shown and focused, which it is once the page
    /// has loaded again and taken the hot key back. Until the page has taken it a press is
    /// nobody's; one that comes while the page is still loading may be undone by the hide at
    /// the end of loading. Either way the next press, a moment later, does it.
    testing::AssertionResult show_once_loaded() {
        const auto deadline = startup_deadline();
        for (int presses = 1;; ++presses) {
            if (auto focused = overlay().wait_for_keyboard_focus(); !focused) return focused;
            if (auto pressed = client().key("ctrl+shift+m"); !pressed) return pressed;
            const auto window = overlay().window();
            if (client().wait_for_mapped(window, Deadline::in(kPressAnswer).earlier(deadline)) &&
                wait_until(
                    "overlay has the input focus", [&] { return client().input_focus() == window; },
                    action_deadline()) &&
                client().is_viewable(window)) {
                return testing::AssertionSuccess();
            }
            if (deadline.expired()) {
                return testing::AssertionFailure()
                       << "the hot key did not show the overlay in " << presses << " presses";
            }
        }
    }

};

}  // namespace

TEST_F(OverlayRestart, AKilledPageHidesTheOverlayAndComesBackFreshOnTheHotKey) {
    ASSERT_TRUE(overlay().show());
    overlay().stroke({300, 300}, 200);
    ASSERT_TRUE(overlay().wait_for_pixel({400, 300}, kOrange));

    const auto first = wait_for_web_process(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    ASSERT_TRUE(client().wait_for_unmapped(overlay().window(), action_deadline()));
    EXPECT_TRUE(overlay().wait_for_pixel({400, 300}, kRootColour)) << "the desktop is uncovered";
    EXPECT_TRUE(overlay().process().running());

    ASSERT_TRUE(wait_for_web_process(*first));
    ASSERT_TRUE(show_once_loaded());
    overlay().stroke({300, 600}, 200);
    EXPECT_TRUE(overlay().wait_for_pixel({400, 600}, kOrange));
    EXPECT_EQ(client().capture(Rect{400, 300, 1, 1}).pixel(400, 300), kRootColour)
        << "the stroke drawn before the page ended is gone";
    overlay().save_screenshot("after-restart");
    EXPECT_TRUE(overlay().process().running());
}

TEST_F(OverlayRestart, APageThatEndsFourTimesInAMinuteStopsTheProgramWithTheReport) {
    // Each ending comes once the page is up and the overlay shown: a web process killed while
    // it is still starting brings the program down inside the web engine, a different fault.
    pid_t previous = 0;
    for (int ending = 1; ending <= 4; ++ending) {
        ASSERT_TRUE(show_once_loaded()) << "before ending " << ending;
        const auto web = wait_for_web_process(previous);
        ASSERT_TRUE(web) << "before ending " << ending;
        ASSERT_EQ(::kill(*web, SIGKILL), 0);
        previous = *web;
        if (ending < 4) {
            ASSERT_TRUE(client().wait_for_unmapped(overlay().window(), action_deadline()));
        }
    }
    EXPECT_EQ(overlay().process().wait_exit(action_deadline()), 101);

    const auto report = overlay().process().stderr_text();
    EXPECT_THAT(report, HasSubstr("thread 'main' failed at shell/gtk/application.cpp:"));
    EXPECT_THAT(report, HasSubstr(": the page of window `main` ended 4 times within a minute\n"));
    EXPECT_EQ(count_of(report, "failed at "), 1u) << report;
    EXPECT_EQ(count_of(report, "\nnote: "), 1u) << report;
}
