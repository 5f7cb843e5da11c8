// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

namespace inkveil::e2e {

/// A position in root-window (screen) coordinates.
struct Point {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

/// A rectangle in root-window (screen) coordinates.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Integer division rounds down for positive sizes: Rect{10, 20, 5, 3} has centre (12, 21).
    Point centre() const { return {x + width / 2, y + height / 2}; }
    // Half-open: the left and top edges are inside, the right and bottom ones are not. Rect{0, 0,
    // 10, 10} contains (9, 9) but not (10, 0), and a zero width contains nothing.
    bool contains(Point point) const {
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

inline std::ostream& operator<<(std::ostream& stream, const Point& point) {
    return stream << "(" << point.x << ", " << point.y << ")";
}

// X geometry form, width x height + x + y: "300x200+50+60".
inline std::ostream& operator<<(std::ostream& stream, const Rect& rect) {
    return stream << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

}  // namespace inkveil::e2e
