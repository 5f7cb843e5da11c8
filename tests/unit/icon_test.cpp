// SPDX-License-Identifier: MIT
#include "shell/core/icon.h"

#include <gtest/gtest.h>

#include "param_name.h"

using namespace casement;

// One table row: a buffer of `bytes` zero bytes, the width and height it claims, and whether
// validate_icon must accept it.
struct IconCase {
    const char* name;
    std::size_t bytes;
    std::uint32_t width;
    std::uint32_t height;
    bool valid;

    // Makes a failing case print only its name in gtest's messages.
    friend void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }
};

class IconCheck : public ::testing::TestWithParam<IconCase> {};

// The rule under test is bytes == 4 * width * height: 16 by 16 needs 1024 and 3 by 2 needs 24, 0
// by 0 with no bytes passes, and any refusal must carry ErrorKind::InvalidIcon.
TEST_P(IconCheck, ByteCountIsFourTimesWidthTimesHeight) {
    const auto& [name, bytes, width, height, valid] = GetParam();
    const DefaultWindowIcon icon{std::vector<std::uint8_t>(bytes), width, height};
    const auto result = validate_icon(icon);
    EXPECT_EQ(result.has_value(), valid);
    if (!result) {
        EXPECT_EQ(result.error().kind, ErrorKind::InvalidIcon);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Icon, IconCheck,
    ::testing::Values(IconCase{"Sixteen", 1024, 16, 16, true},
                      IconCase{"NotSquare", 24, 3, 2, true}, IconCase{"Empty", 0, 0, 0, true},
                      IconCase{"NotMultipleOfFour", 1023, 16, 16, false},
                      IconCase{"OnePixelShort", 1020, 16, 16, false},
                      IconCase{"OnePixelOver", 1028, 16, 16, false},
                      IconCase{"OneRow", 64, 16, 1, true},
                      // 65536 x 65536 wraps to 0 in 32 bits; the check must not.
                      IconCase{"ProductOverflows32Bits", 0, 65536, 65536, false}),
    ParamName{});
