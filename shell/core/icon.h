// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "error.h"

namespace casement {

/// A window icon: `width` x `height` pixels, 4 bytes each in the order red, green, blue,
/// alpha (straight alpha), rows from top to bottom.
struct DefaultWindowIcon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const DefaultWindowIcon&, const DefaultWindowIcon&) = default;
};

/// The byte count must be a multiple of 4 and the pixel count `width` x `height`.
std::expected<void, Error> validate_icon(const DefaultWindowIcon& icon);

}  // namespace casement
