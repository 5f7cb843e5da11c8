// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace inkveil::e2e {

/// An opaque screen colour, eight bits per channel.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    /// The colour written as 0xRRGGBB, for example `Rgb::from_hex(0x336699)`.
    static constexpr Rgb from_hex(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
    }
    /// "#rrggbb".
    std::string hex() const;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// Prints "#rrggbb", so that failed comparisons read as colours.
std::ostream& operator<<(std::ostream& stream, const Rgb& colour);

}  // namespace inkveil::e2e
