// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

namespace casement {

/// A rectangle on the virtual screen: top-left corner and size.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

/// The monitor that holds a window, as the page receives it. Lengths are physical pixels.
struct MonitorInfo {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double scale_factor = 1.0;

    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

/// The page's form: {"name", "size": {"width", "height"}, "position": {"x", "y"},
/// "scaleFactor"}.
nlohmann::json to_json(const MonitorInfo& monitor);

/// A monitor as the display reports it: its name, its rectangle in logical pixels and its
/// integer scale (physical pixels per logical pixel).
struct MonitorDescription {
    std::string name;
    Rect logical;
    int scale = 1;
};

/// The monitor in physical pixels: every length of the logical rectangle times the scale
/// (a scale below 1 counts as 1), clamped to the field's range.
MonitorInfo monitor_info_from(const MonitorDescription& monitor);

/// The index of the monitor that holds `window`: the one with the largest share of the
/// window's area, else the one nearest to it; the first of equals wins. Nothing when
/// `monitors` is empty.
std::optional<std::size_t> pick_monitor(const Rect& window, std::span<const Rect> monitors);

/// The index of the monitor over which a new full-screen window opens where no window
/// manager places it: the one that holds the area it asked for, if it asked for one, else the
/// primary monitor, else the first. Nothing when `monitors` is empty.
std::optional<std::size_t> unplaced_monitor(std::span<const Rect> monitors,
                                            std::optional<std::size_t> primary,
                                            std::optional<Rect> requested);

}  // namespace casement
