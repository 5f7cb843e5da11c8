// SPDX-License-Identifier: MIT
#include "shell/core/utf8.h"

#include <gtest/gtest.h>

#include "param_name.h"

using namespace casement;
using namespace std::string_literals;

namespace {

// The name is printed through PrintTo when a case fails.
struct RepairCase {
    const char* name;
    std::string input;
    std::string output;

    friend void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8Repair : public ::testing::TestWithParam<RepairCase> {};

// One copy of r is appended for each invalid piece, so every expected output is built by counting
// pieces.
const std::string r = "\xEF\xBF\xBD";

}  // namespace

// The bytes of a sequence that are valid up to the point where it breaks count as one piece, as in
// TruncatedThreeBytes giving one r. A byte that can never lead, or that cannot follow the lead
// before it, counts alone: in OverlongThreeBytes, 80 cannot follow E0, so all three bytes are
// replaced separately.
TEST_P(Utf8Repair, ReplacesEachMaximalSubpartOnce) {
    const auto& [name, input, output] = GetParam();
    EXPECT_EQ(repair_utf8(input), output);
}

// NulIsValid uses the s suffix so that the zero byte stays inside both strings instead of ending
// the literal.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Repair,
    ::testing::Values(RepairCase{"Ascii", "index.html", "index.html"},
                      RepairCase{"NulIsValid", "a\0b"s, "a\0b"s},
                      RepairCase{"ValidMultiByte",
                                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
                      RepairCase{"LoneContinuation", "a\x80z", "a" + r + "z"},
                      RepairCase{"InvalidLeadBytes", "\xC0\xC1\xF5\xFF", r + r + r + r},
                      RepairCase{"OverlongTwoBytes", "\xC0\xAF", r + r},
                      RepairCase{"OverlongThreeBytes", "\xE0\x80\xAF", r + r + r},
                      RepairCase{"Surrogate", "\xED\xA0\x80", r + r + r},
                      RepairCase{"AboveMaximum", "\xF4\x90\x80\x80", r + r + r + r},
                      RepairCase{"TruncatedThreeBytes", "\xE2\x82", r},
                      RepairCase{"TruncatedFourBytesThenAscii", "\xF0\x9F\x98z", r + "z"},
                      // The byte that breaks a sequence starts the next one.
                      RepairCase{"BrokenByNewLead", "\xE2\x82\xC3\xA9", r + "\xC3\xA9"},
                      RepairCase{"TwoTruncatedInARow", "\xE2\x82\xE2\x82", r + r}),
    ParamName{});
