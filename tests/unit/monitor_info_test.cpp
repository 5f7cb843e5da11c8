// SPDX-License-Identifier: MIT
#include "shell/core/monitor_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace casement;

// Equality of nlohmann::json objects ignores key order, so only the nesting and the values are
// checked: width and height go under "size", x and y under "position", and the scale stays a
// number at the top level.
TEST(MonitorInfo, PageFormNestsSizeAndPosition) {
    // The fields are given in the order name, width, height, x, y, scale, as the expected JSON
    // shows.
    const MonitorInfo monitor{"HDMI-1", 3840, 2160, -1920, 0, 2.0};
    EXPECT_EQ(to_json(monitor), nlohmann::json::parse(R"({
        "name": "HDMI-1",
        "size": {"width": 3840, "height": 2160},
        "position": {"x": -1920, "y": 0},
        "scaleFactor": 2.0
    })"));
}

// Every one of the four rectangle values is multiplied by the scale, the position included. For
// example, DP-2 at {960, -540, 960, 540} with scale 2 gives 1920 by 1080 at (1920, -1080). In the
// last case, x at the int32 minimum times 4 stays at the minimum, the width at the int32 maximum
// times 4 stops at the uint32 maximum, and the negative height -5 becomes 0.
TEST(MonitorInfo, PhysicalPixelsAreLogicalTimesScale) {
    struct Case {
        MonitorDescription description;
        MonitorInfo expected;
    };
    const Case cases[] = {
        {{"eDP-1", {0, 0, 1920, 1080}, 1}, {"eDP-1", 1920, 1080, 0, 0, 1.0}},
        {{"DP-2", {960, -540, 960, 540}, 2}, {"DP-2", 1920, 1080, 1920, -1080, 2.0}},
        // A scale the display could not report counts as 1.
        {{"X", {10, 20, 30, 40}, 0}, {"X", 30, 40, 10, 20, 1.0}},
        // Lengths beyond the fields' ranges are clamped, never wrapped.
        {{"big",
          {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(),
           -5},
          4},
         {"big", std::numeric_limits<std::uint32_t>::max(), 0,
          std::numeric_limits<std::int32_t>::min(), 0, 4.0}},
    };
    for (const auto& [description, expected] : cases) {
        // Streaming the name labels a failing case, since the rows of the table have no names of
        // their own.
        EXPECT_EQ(monitor_info_from(description), expected) << description.name;
    }
}

// The monitors start at x 0, 1920 and 3840. The window {1800, 100, 800, 600} covers x 1800 to
// 2600, which is 120 px on the first monitor and 680 px on the second, so the second wins. At x
// 1500 the split is 420 to 380. At x 1520 it is 400 to 400, and the lower index wins the tie. The
// wide window overlaps 920, 1920 and 660 px of width at the same height.
TEST(PickMonitor, LargestShareOfTheWindowWins) {
    const std::vector<Rect> monitors{
        {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1280, 1024}};
    struct Case {
        const char* what;
        Rect window;
        std::size_t expected;
    };
    const Case cases[] = {
        {"inside the first", {100, 100, 800, 600}, 0},
        {"mostly on the second", {1800, 100, 800, 600}, 1},
        {"mostly on the first", {1500, 100, 800, 600}, 0},
        {"equal shares: the first of them", {1520, 100, 800, 600}, 0},
        {"spanning three, most on the middle", {1000, 0, 3500, 1000}, 1},
        {"full screen on the third", {3840, 0, 1280, 1024}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_monitor(c.window, monitors), c.expected) << c.what;
}

// Between the first monitor (y 0 to 1000) and the third (y 1200 to 2200) there is a 200 px gap. A
// window at y 1150 is 150 px from the first and 30 px from the third. A window at y 1010 is 10 px
// from the first and 190 px from the third. A window at x 2500 is 500 px past the second monitor's
// right edge at 2000. A window with no area at (1500, 500) lies within the second monitor's
// bounds.
TEST(PickMonitor, OffAllMonitorsTheNearestWins) {
    // Two monitors side by side and one below the first, with a gap.
    const std::vector<Rect> monitors{
        {0, 0, 1000, 1000}, {1000, 0, 1000, 1000}, {0, 1200, 1000, 1000}};
    struct Case {
        const char* what;
        Rect window;
        std::size_t expected;
    };
    const Case cases[] = {
        {"right of the second", {2500, 100, 200, 200}, 1},
        {"in the gap, nearer the third", {100, 1150, 50, 20}, 2},
        {"in the gap, nearer the first", {100, 1010, 50, 20}, 0},
        {"no area, on the second", {1500, 500, 0, 0}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_monitor(c.window, monitors), c.expected) << c.what;
}

TEST(PickMonitor, DistanceIsStraightLineBetweenTheRectangles) {
    // The window is 300 px off the first monitor on both axes (424 px diagonally) and
    // 500 px off the second along one axis: counted per axis and added, the second would win.
    const std::vector<Rect> monitors{{0, 0, 1000, 1000}, {-1810, -2000, 1000, 5000}};
    // The second monitor spans x -1810 to -810 and y -2000 to 3000. The window's rows fall inside
    // that span, and its left edge at -310 is 500 px right of -810.
    EXPECT_EQ(pick_monitor({-310, -310, 10, 10}, monitors), 0u);
}

TEST(PickMonitor, NothingWithoutMonitors) {
    // An empty list gives no index at all, rather than a default of 0.
    EXPECT_EQ(pick_monitor({0, 0, 10, 10}, {}), std::nullopt);
}

// Adding a width to an x near the int32 maximum, or taking a gap between the two extremes, would
// wrap in 32 bits. In the last call the gap to the first monitor is about 2^32 on each axis, so
// the two squared gaps added together would also exceed 64 bits.
TEST(PickMonitor, ExtremeCoordinatesDoNotOverflow) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    const std::vector<Rect> monitors{{min, min, 10, 10}, {max - 10, max - 10, 10, 10}};
    EXPECT_EQ(pick_monitor({max - 5, max - 5, max, max}, monitors), 1u);
    // This window runs from the int32 minimum to -1 on both axes, so it covers all of the first
    // monitor and none of the second.
    EXPECT_EQ(pick_monitor({min, min, max, max}, monitors), 0u);
    EXPECT_EQ(pick_monitor({max - 20, max - 20, 1, 1}, monitors), 1u);
}

// A requested area chooses by overlap, or by nearness when it touches no monitor. Otherwise the
// primary is used if its index names an existing monitor, and otherwise index 0. With three
// monitors, a primary of 3 is out of range. The area at x 3300 to 4100 overlaps the third monitor
// (3200 to 4000) by 700 px. The area at (1500, 2000) is 920 px below the second monitor and about
// 1000 px from the first, so the second wins.
TEST(UnplacedMonitor, AskedForAreaElsePrimaryElseFirst) {
    const std::vector<Rect> monitors{
        {0, 0, 1280, 1024}, {1280, 0, 1920, 1080}, {3200, 0, 800, 600}};
    struct Case {
        const char* what;
        std::optional<std::size_t> primary;
        std::optional<Rect> requested;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"the primary", 1, std::nullopt, 1},
        {"the primary, though it is not the first", 2, std::nullopt, 2},
        {"no primary: the first", std::nullopt, std::nullopt, 0},
        {"a primary that is gone: the first", 3, std::nullopt, 0},
        {"an asked-for area wins over the primary", 1, Rect{3300, 100, 800, 600}, 2},
        {"an area off every monitor: the nearest", 0, Rect{1500, 2000, 10, 10}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unplaced_monitor(monitors, c.primary, c.requested), c.expected) << c.what;
    }
}

TEST(UnplacedMonitor, NothingWithoutMonitors) {
    // With no monitors, neither a primary index nor a requested area yields a monitor.
    EXPECT_EQ(unplaced_monitor({}, 0, std::nullopt), std::nullopt);
    EXPECT_EQ(unplaced_monitor({}, std::nullopt, Rect{0, 0, 10, 10}), std::nullopt);
}
