// SPDX-License-Identifier: MIT
#include "tests/e2e/support/rgb.h"

#include <cstdio>

namespace inkveil::e2e {

std::string Rgb::hex() const {
    // Eight bytes hold '#', six hex digits and the terminating NUL exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
    return text;
}

std::ostream& operator<<(std::ostream& stream, const Rgb& colour) {
    return stream << colour.hex();
}

}  // namespace inkveil::e2e
