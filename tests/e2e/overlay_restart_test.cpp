// SPDX-License-Identifier: MIT
// The page's web process dying under the overlay: the program hides the window, loads the page
// afresh and takes the hot key back, and stops with the fault report when the page keeps dying.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string_view>

#include "overlay_program.h"

using namespace inkveil::e2e;
using ::testing::HasSubstr;

namespace {

std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

class OverlayRestart : public OverlayTest {};

}  // namespace

TEST_F(OverlayRestart, AKilledPageHidesTheOverlayAndComesBackFreshOnTheHotKey) {
    ASSERT_TRUE(overlay().show());
    overlay().stroke({300, 300}, 200);
    ASSERT_TRUE(overlay().wait_for_pixel({400, 300}, kOrange));

    const auto first = overlay().wait_for_web_process(0);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    ASSERT_TRUE(client().wait_for_unmapped(overlay().window(), action_deadline()));
    EXPECT_TRUE(overlay().wait_for_pixel({400, 300}, kRootColour)) << "the desktop is uncovered";
    EXPECT_TRUE(overlay().process().running());

    const auto second = overlay().wait_for_web_process(*first);
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(overlay().show_once_loaded());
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
        ASSERT_TRUE(overlay().show_once_loaded()) << "before ending " << ending;
        const auto web = overlay().wait_for_web_process(previous);
        ASSERT_TRUE(web) << "before ending " << ending << ": " << web.error();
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
