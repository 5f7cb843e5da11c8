// SPDX-License-Identifier: MIT
// Drawing on the overlay as a user does: the hot key, strokes and dots, colours, wiping, quitting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "overlay_program.h"
#include "tests/e2e/support/wait.h"

using namespace inkveil::e2e;

namespace {

constexpr Rgb kRed = Rgb::from_hex(0xFF004D);
constexpr Rgb kLightBlue = Rgb::from_hex(0x29ADFF);

class OverlayDrawing : public OverlayTest {
protected:
    void SetUp() override { start_shown({}); }

    void start_shown(OverlayOptions options) {
        ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
        ASSERT_TRUE(overlay().show());
    }

    std::optional<Rgb> pixel(Point point) {
        overlay().park_pointer();
        return client().capture(Rect{point.x, point.y, 1, 1}).pixel(point);
    }

};

}  // namespace

TEST_F(OverlayDrawing, TheHotKeyShowsAndFocusesTheOverlayThenHidesIt) {
    // Set-up showed it and waited for the focus; the next presses hide and show it again.
    ASSERT_TRUE(overlay().hide());
    ASSERT_TRUE(overlay().show());
    EXPECT_EQ(client().geometry(overlay().window()), client().screen());
}

TEST_F(OverlayDrawing, TwoQuickPressesActAsOne) {
    ASSERT_TRUE(overlay().hide());
    ASSERT_TRUE(client().key("ctrl+shift+m"));
    ASSERT_TRUE(client().key("ctrl+shift+m"));
    ASSERT_TRUE(client().wait_for_mapped(overlay().window(), action_deadline()));
    // Both presses asked to show, so the overlay counts as shown: the next press hides it.
    ASSERT_TRUE(overlay().hide());
}

TEST_F(OverlayDrawing, ADragDrawsAnOrangeStrokeUnderThePointer) {
    overlay().stroke({300, 200}, 200);
    for (const int x : {300, 350, 420, 500}) {
        EXPECT_TRUE(overlay().wait_for_pixel({x, 200}, kOrange)) << "at x " << x;
    }
    // Eight pixels wide: a stroke at y 200 covers y 196 to 203.
    EXPECT_EQ(pixel({400, 196}), kOrange);
    EXPECT_EQ(pixel({400, 203}), kOrange);
    EXPECT_EQ(pixel({400, 195}), kRootColour);
    EXPECT_EQ(pixel({400, 204}), kRootColour);
    overlay().save_screenshot("stroke");
}

TEST_F(OverlayDrawing, AClickLeavesADotNinePixelsWideAndEightHigh) {
    client().click({100, 200});
    ASSERT_TRUE(overlay().wait_for_pixel({100, 200}, kOrange));
    const auto shot = client().capture(Rect{80, 180, 40, 40});
    overlay().save_screenshot("dot");
    // What the dot touches, its soft rim included, spans x 95 to 103 and y 196 to 203.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int x = 80; x < 120; ++x) {
        for (int y = 180; y < 220; ++y) {
            if (shot.pixel(x, y) == kRootColour) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(left, 95);
    EXPECT_EQ(right, 103);
    EXPECT_EQ(top, 196);
    EXPECT_EQ(bottom, 203);
    for (int x = 96; x <= 102; ++x) {
        for (int y = 197; y <= 202; ++y) EXPECT_EQ(shot.pixel(x, y), kOrange) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(OverlayDrawing, ADigitKeepsOldStrokesUntilTheNextStrokeThenDrawsInTheNewColour) {
    overlay().stroke({300, 300}, 100);
    ASSERT_TRUE(overlay().wait_for_pixel({350, 300}, kOrange));
    ASSERT_TRUE(client().key("5"));
    // The pick empties the point lists but draws nothing: the old stroke stays on screen.
    client().click({700, 300});
    ASSERT_TRUE(overlay().wait_for_pixel({700, 300}, kRed));
    EXPECT_EQ(pixel({350, 300}), kRootColour) << "the redraw after the pick wipes the old stroke";

    ASSERT_TRUE(client().key("9"));
    ASSERT_TRUE(client().key("0"));  // nothing: no colour and no wipe
    EXPECT_EQ(pixel({700, 300}), kRed) << "a digit alone leaves the old strokes";
    client().click({900, 300});
    ASSERT_TRUE(overlay().wait_for_pixel({900, 300}, kLightBlue));
    overlay().save_screenshot("colours");
}

TEST_F(OverlayDrawing, SpaceWipesTheDrawing) {
    overlay().stroke({300, 300}, 100);
    ASSERT_TRUE(overlay().wait_for_pixel({350, 300}, kOrange));
    ASSERT_TRUE(client().key("space"));
    ASSERT_TRUE(overlay().wait_for_pixel({350, 300}, kRootColour));
    // A window that closed or hid would show the bare root too: the overlay must stay up and
    // take the next click.
    client().click({600, 400});
    EXPECT_TRUE(overlay().wait_for_pixel({600, 400}, kOrange));
    EXPECT_TRUE(client().is_viewable(overlay().window()));
    EXPECT_TRUE(overlay().process().running());
}

TEST_F(OverlayDrawing, HidingAndShowingKeepsTheDrawing) {
    client().click({500, 500});
    ASSERT_TRUE(overlay().wait_for_pixel({500, 500}, kOrange));
    ASSERT_TRUE(overlay().hide());
    ASSERT_TRUE(overlay().show());
    EXPECT_TRUE(overlay().wait_for_pixel({500, 500}, kOrange));
}

TEST_F(OverlayDrawing, EscapeEndsTheProgramWithCodeZero) {
    client().click({500, 500});
    ASSERT_TRUE(overlay().wait_for_pixel({500, 500}, kOrange));
    ASSERT_TRUE(client().key("Escape"));
    EXPECT_EQ(overlay().process().wait_exit(action_deadline()), 0);
}

TEST_F(OverlayDrawing, ASecondCopyStaysHiddenAndTheFirstStillToggles) {
    ASSERT_TRUE(overlay().hide());
    auto second = overlay().start_another();
    ASSERT_TRUE(second) << second.error();
    // The second copy loads like the first, but the hot key is not its to take.
    ASSERT_TRUE(wait_until("the second copy appears", [&] {
        return client().find_windows(kOverlayTitle, Visibility::Viewable).size() == 1;
    }, startup_deadline()));
    ASSERT_TRUE(wait_until("the second copy hides after loading", [&] {
        return client().find_windows(kOverlayTitle, Visibility::Viewable).empty();
    }, startup_deadline()));
    ASSERT_TRUE(overlay().wait_for_keyboard_focus());
    ASSERT_TRUE(overlay().show());
    EXPECT_EQ(client().find_windows(kOverlayTitle, Visibility::Viewable),
              std::vector<WindowId>{overlay().window()});
    ASSERT_TRUE(overlay().hide());
    EXPECT_TRUE(second->running());
}

class ScaledOverlayDrawing : public OverlayDrawing {
protected:
    void SetUp() override { start_shown({.session = {}, .environment = {{"GDK_SCALE", "2"}}}); }
};

TEST_F(ScaledOverlayDrawing, APointStillLandsUnderThePointer) {
    client().click({400, 300});
    ASSERT_TRUE(overlay().wait_for_pixel({400, 300}, kOrange));
    // Each canvas pixel covers two screen pixels each way: the dot spans about 18 pixels, where
    // at scale 1 it spans 9.
    EXPECT_NE(pixel({392, 300}), kRootColour);
    EXPECT_NE(pixel({407, 300}), kRootColour);
    EXPECT_EQ(pixel({386, 300}), kRootColour);
    EXPECT_EQ(pixel({413, 300}), kRootColour);
    overlay().save_screenshot("scaled-dot");
}
