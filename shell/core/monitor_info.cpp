// SPDX-License-Identifier: MIT
#include "monitor_info.h"

#include <algorithm>
#include <limits>

namespace casement {

namespace {

// Clamps in 64 bits before narrowing, so out-of-range results saturate: 70000 × 70000 becomes the
// uint32 maximum, and a negative width becomes 0.
template <class T>
T clamp_to(std::int64_t value) {
    return static_cast<T>(std::clamp<std::int64_t>(value, std::numeric_limits<T>::min(),
                                                   std::numeric_limits<T>::max()));
}

struct Span {
    std::int64_t begin;
    std::int64_t end;
};

// A negative size counts as zero length, and the end is computed in 64 bits so x + width cannot
// overflow.
Span horizontal(const Rect& rect) {
    return {rect.x, std::int64_t{rect.x} + std::max(rect.width, 0)};
}
Span vertical(const Rect& rect) {
    return {rect.y, std::int64_t{rect.y} + std::max(rect.height, 0)};
}

std::int64_t overlap(Span a, Span b) {
    // [0,100) and [80,200) overlap by 20; disjoint spans give 0, never a negative length.
    return std::max<std::int64_t>(0, std::min(a.end, b.end) - std::max(a.begin, b.begin));
}

// The gap between two spans along one axis; 0 when they touch or overlap.
std::int64_t gap(Span a, Span b) {
    // [0,100) and [130,200) are 30 apart, whichever comes first.
    return std::max<std::int64_t>({0, b.begin - a.end, a.begin - b.end});
}

}  // namespace

nlohmann::json to_json(const MonitorInfo& monitor) {
    return {
        {"name", monitor.name},
        {"size", {{"width", monitor.width}, {"height", monitor.height}}},
        {"position", {{"x", monitor.x}, {"y", monitor.y}}},
        {"scaleFactor", monitor.scale_factor},
    };
}

MonitorInfo monitor_info_from(const MonitorDescription& monitor) {
    // A 1280 × 720 logical rectangle at scale 2 becomes 2560 × 1440 physical pixels with
    // scaleFactor 2.0.
    const std::int64_t scale = std::max(monitor.scale, 1);
    const auto& rect = monitor.logical;
    return {
        .name = monitor.name,
        .width = clamp_to<std::uint32_t>(std::int64_t{rect.width} * scale),
        .height = clamp_to<std::uint32_t>(std::int64_t{rect.height} * scale),
        .x = clamp_to<std::int32_t>(std::int64_t{rect.x} * scale),
        .y = clamp_to<std::int32_t>(std::int64_t{rect.y} * scale),
        .scale_factor = static_cast<double>(scale),
    };
}

std::optional<std::size_t> pick_monitor(const Rect& window, std::span<const Rect> monitors) {
    if (monitors.empty()) return std::nullopt;

    std::optional<std::size_t> best;
    std::int64_t best_area = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const auto area = overlap(horizontal(window), horizontal(monitors[i])) *
                          overlap(vertical(window), vertical(monitors[i]));
        // A strict comparison keeps the first of equal areas, and since best_area starts at 0 a
        // monitor with zero overlap never wins here.
        if (area > best_area) {
            best = i;
            best_area = area;
        }
    }
    if (best) return best;

    // The window lies on no monitor (or has no area): take the nearest one. Gaps reach
    // 2^33, so their squares are summed as doubles rather than 64-bit integers.
    std::size_t nearest = 0;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const auto dx = static_cast<double>(gap(horizontal(window), horizontal(monitors[i])));
        const auto dy = static_cast<double>(gap(vertical(window), vertical(monitors[i])));
        const auto distance = dx * dx + dy * dy;
        // Strict again, so among equally near monitors the lowest index stays.
        if (distance < nearest_distance) {
            nearest = i;
            nearest_distance = distance;
        }
    }
    return nearest;
}

std::optional<std::size_t> unplaced_monitor(std::span<const Rect> monitors,
                                            std::optional<std::size_t> primary,
                                            std::optional<Rect> requested) {
    if (monitors.empty()) return std::nullopt;
    // A requested area wins over the primary; a primary index outside the list falls through to 0.
    if (requested) return pick_monitor(*requested, monitors);
    if (primary && *primary < monitors.size()) return primary;
    return 0;
}

}  // namespace casement
