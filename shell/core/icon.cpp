// SPDX-License-Identifier: MIT
#include "icon.h"

#include <string>

namespace casement {

std::expected<void, Error> validate_icon(const DefaultWindowIcon& icon) {
    // The remainder is checked first, so the division below is exact; a 10-byte buffer is refused
    // before pixels are counted.
    if (icon.rgba.size() % 4 != 0) {
        return std::unexpected(Error{ErrorKind::InvalidIcon,
                                     "icon byte count " + std::to_string(icon.rgba.size()) +
                                         " is not a multiple of 4"});
    }
    const auto pixels = icon.rgba.size() / 4;
    // Widening to 64 bits keeps width × height from wrapping: 65536 × 65536 would wrap to 0 in 32
    // bits and match an empty buffer.
    if (pixels != std::uint64_t{icon.width} * icon.height) {
        return std::unexpected(Error{ErrorKind::InvalidIcon,
                                     "icon holds " + std::to_string(pixels) + " pixels, not " +
                                         std::to_string(icon.width) + " x " +
                                         std::to_string(icon.height)});
    }
    return {};
}

}  // namespace casement
