// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

/// A decoded picture: rows top to bottom, red, green, blue, alpha (straight).
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

/// Decodes a non-interlaced PNG with 8-bit RGBA pixels (what the icon tools write).
std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png);

/// The `size` x `size` image of an .ico file, stored either as a 32-bit bitmap (bottom-up rows
/// of blue, green, red, alpha) or as a PNG.
std::expected<RgbaImage, std::string> ico_image(std::span<const std::uint8_t> ico,
                                                std::uint32_t size);

/// The bytes of the file at `path`; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::string& path);

}  // namespace testing_support
