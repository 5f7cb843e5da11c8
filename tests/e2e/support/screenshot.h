// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/support/rect.h"
#include "tests/e2e/support/rgb.h"
#include "tests/e2e/support/x_types.h"

namespace inkveil::e2e {

/// A picture of part of the screen as the X server had it at one moment (with a compositor,
/// the composited result). Move-only; owns its XImage.
class Screenshot {
public:
    /// Reads `area` of `window` (normally the root) with XGetImage. A failed read gives an
    /// empty screenshot, whose pixels are all nullopt and which cannot be saved.
    static Screenshot capture(XDisplay* display, WindowId window, Rect area);

    /// Where the picture was taken, in screen coordinates.
    Rect area() const { return m_area; }
    bool empty() const { return !m_image; }

    /// The colour at screen position (x, y); nullopt outside the captured area.
    std::optional<Rgb> pixel(int x, int y) const;
    std::optional<Rgb> pixel(Point point) const { return pixel(point.x, point.y); }

    /// Writes the picture as an 8-bit RGB PNG file, for a person to look at.
    std::expected<void, std::string> save_png(const std::filesystem::path& path) const;

private:
    struct ImageDeleter {
        void operator()(_XImage* image) const;
    };

    Screenshot(std::unique_ptr<_XImage, ImageDeleter> image, Rect area)
        : m_image(std::move(image)), m_area(area) {}

    std::unique_ptr<_XImage, ImageDeleter> m_image;
    Rect m_area;
};

}  // namespace inkveil::e2e
