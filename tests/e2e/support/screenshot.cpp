// SPDX-License-Identifier: MIT
#include "tests/e2e/support/screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace inkveil::e2e {
namespace {

/// Scales the bits of `pixel` under `mask` to 0..255, whatever the visual's layout.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    // A channel with no bits in the visual reads as 0.
    if (mask == 0) return 0;
    // Shifts the channel down to bit 0 and scales its full value to 255. For a 5-bit red mask
    // 0xf800, shift is 11 and maximum 31, so 31 gives 255 and 16 gives 16*255/31 = 131.
    const int shift = std::countr_zero(mask);
    const unsigned long maximum = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

}  // namespace

// An XImage must be released with XDestroyImage, which this deleter lets unique_ptr call.
void Screenshot::ImageDeleter::operator()(XImage* image) const {
    XDestroyImage(image);
}

Screenshot Screenshot::capture(XDisplay* display, WindowId window, Rect area) {
    // XGetImage gives null on failure, which leaves the screenshot empty.
    XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    return Screenshot(std::unique_ptr<XImage, ImageDeleter>(image), area);
}

std::optional<Rgb> Screenshot::pixel(int x, int y) const {
    if (!m_image || !m_area.contains({x, y})) return std::nullopt;
    // The image starts at the area's corner, so screen coordinates are shifted by the area's
    // origin.
    const unsigned long value = XGetPixel(m_image.get(), x - m_area.x, y - m_area.y);
    return Rgb{channel(value, m_image->red_mask), channel(value, m_image->green_mask),
               channel(value, m_image->blue_mask)};
}

std::expected<void, std::string> Screenshot::save_png(const std::filesystem::path& path) const {
    if (!m_image) return std::unexpected(std::string("the screenshot is empty"));
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<size_t>(m_area.width) * static_cast<size_t>(m_area.height) * 3);
    for (int y = m_area.y; y < m_area.y + m_area.height; ++y) {
        for (int x = m_area.x; x < m_area.x + m_area.width; ++x) {
            // pixel cannot give nullopt here: the loops stay inside m_area and m_image was checked
            // above.
            const Rgb colour = *pixel(x, y);
            rows.insert(rows.end(), {colour.red, colour.green, colour.blue});
        }
    }
    // Uses libpng's simplified API. A row stride of 0 means rows packed at width * 3 bytes, as
    // built above.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(m_area.width);
    png.height = static_cast<png_uint_32>(m_area.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rows.data(), 0, nullptr)) {
        // On failure png.message holds libpng's reason; the message is built before png_image_free
        // releases the image state.
        std::string message = "cannot write " + path.string() + ": " + png.message;
        png_image_free(&png);
        return std::unexpected(message);
    }
    return {};
}

}  // namespace inkveil::e2e
