// SPDX-License-Identifier: MIT
#include "host/default_window_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ico_image.h"

using testing_support::ico_image;
using testing_support::read_file;

namespace {

// Path to the icon files, fixed at build time by the build's `INKVEIL_ICONS_DIR` macro.
const std::string icons = INKVEIL_ICONS_DIR;

}  // namespace

// 16 × 16 pixels at 4 RGBA bytes each gives 1024 bytes. The pixels must also match the 16-pixel
// image stored in `icon.ico`.
TEST(DefaultWindowIcon, IsThe16By16ImageOfTheApplicationIcon) {
    const auto icon = inkveil::default_window_icon();
    EXPECT_EQ(icon.width, 16u);
    EXPECT_EQ(icon.height, 16u);
    ASSERT_EQ(icon.rgba.size(), 1024u);
    EXPECT_TRUE(casement::validate_icon(icon).has_value());

    const auto image = ico_image(read_file(icons + "/icon.ico"), 16);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(icon.rgba, image->rgba);
}

TEST(DefaultWindowIcon, CornersAreClearAndTheBadgeIsBlue) {
    const auto icon = inkveil::default_window_icon();
    // Byte offset of the alpha channel of pixel (x, y). For example, (15, 15) gives 4 × 255 + 3 =
    // 1023, the last byte.
    const auto alpha = [&](std::size_t x, std::size_t y) {
        return icon.rgba[4 * (y * 16 + x) + 3];
    };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(15, 0), 0);
    EXPECT_EQ(alpha(0, 15), 0);
    EXPECT_EQ(alpha(15, 15), 0);

    // Inside the badge, above the pencil.
    const std::uint8_t* badge = &icon.rgba[4 * (2 * 16 + 8)];
    // Pixel (8, 2) starts at byte 4 × (2 × 16 + 8) = 160. Each color channel may differ by up to 8
    // from the expected value, and alpha must be fully opaque.
    EXPECT_NEAR(badge[0], 33, 8);
    EXPECT_NEAR(badge[1], 150, 8);
    EXPECT_NEAR(badge[2], 243, 8);
    EXPECT_EQ(badge[3], 255);
}

// The 32-pixel image inside `icon.ico` and `32x32.png` must decode to identical RGBA bytes.
TEST(DefaultWindowIcon, IconFileMatchesThePngOfTheSameSize) {
    const auto from_ico = ico_image(read_file(icons + "/icon.ico"), 32);
    ASSERT_TRUE(from_ico.has_value()) << from_ico.error();
    const auto from_png = testing_support::decode_png(read_file(icons + "/32x32.png"));
    ASSERT_TRUE(from_png.has_value()) << from_png.error();
    EXPECT_EQ(from_ico->rgba, from_png->rgba);
}
