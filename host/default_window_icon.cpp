// SPDX-License-Identifier: MIT
#include "default_window_icon.h"

#include "default_window_icon_rgba.h"

namespace inkveil {

// Copies the RGBA byte table into the icon. The static_assert rejects, at compile time, any table
// that is not 16 × 16 × 4 = 1024 bytes.
casement::DefaultWindowIcon default_window_icon() {
    constexpr std::uint32_t size = 16;
    static_assert(default_window_icon_rgba.size() == std::size_t{size} * size * 4);
    return {
        .rgba = {default_window_icon_rgba.begin(), default_window_icon_rgba.end()},
        .width = size,
        .height = size,
    };
}

}  // namespace inkveil
