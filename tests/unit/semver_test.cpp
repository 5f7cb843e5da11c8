// SPDX-License-Identifier: MIT
#include "shell/core/semver.h"

#include <gtest/gtest.h>

using namespace casement;

// Each case pairs an input with the Version it must parse into, and the test also writes that
// Version back, so every text listed here must already be in the exact form to_string produces.
struct ValidCase {
    std::string_view text;
    Version version;

    // With this PrintTo, gtest names a failing parameter by its input text instead of printing the
    // struct as raw bytes.
    friend void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.text; }
};

class ValidVersions : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidVersions, ParseIntoPartsAndWriteBackUnchanged) {
    const auto& [text, expected] = GetParam();
    const auto version = parse_version(text);
    // gtest evaluates the streamed message only when the assertion fails, so error() is read only
    // when there is no value to read.
    ASSERT_TRUE(version.has_value()) << version.error().message;
    EXPECT_EQ(*version, expected);
    // This is the round trip: "1.0.0-rc.1+build.5" must come back from to_string as exactly
    // "1.0.0-rc.1+build.5".
    EXPECT_EQ(to_string(*version), text);
}

INSTANTIATE_TEST_SUITE_P(
    Semver, ValidVersions,
    ::testing::Values(
        ValidCase{"1.2.0", {1, 2, 0, {}, {}}}, ValidCase{"0.0.0", {0, 0, 0, {}, {}}},
        ValidCase{"10.20.30", {10, 20, 30, {}, {}}},
        ValidCase{"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
        ValidCase{"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
        ValidCase{"1.0.0-alpha.1.0", {1, 0, 0, {"alpha", "1", "0"}, {}}},
        // A hyphen belongs to the identifier; only the first one starts the pre-release.
        ValidCase{"1.0.0-x-y--z.-", {1, 0, 0, {"x-y--z", "-"}, {}}},
        // Leading zeros are fine where the identifier is not purely numeric.
        ValidCase{"1.0.0-0a.00b", {1, 0, 0, {"0a", "00b"}, {}}},
        ValidCase{"1.0.0+001.exp-sha", {1, 0, 0, {}, {"001", "exp-sha"}}},
        ValidCase{"1.0.0-rc.1+build.5", {1, 0, 0, {"rc", "1"}, {"build", "5"}}},
        ValidCase{"1.0.0-rc-1+build-5", {1, 0, 0, {"rc-1"}, {"build-5"}}}));

class InvalidVersions : public ::testing::TestWithParam<std::string_view> {};

TEST_P(InvalidVersions, AreRefusedWithTheirText) {
    const auto version = parse_version(GetParam());
    // This message is also evaluated only on failure, which here means the parse wrongly
    // succeeded; it then shows the version that was produced.
    ASSERT_FALSE(version.has_value()) << to_string(*version);
    EXPECT_EQ(version.error().kind, ErrorKind::InvalidVersion);
    // The error message has to quote the refused input in full, not just report that a version was
    // invalid.
    EXPECT_NE(version.error().message.find(std::string(GetParam())), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Semver, InvalidVersions,
                         ::testing::Values("", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03",
                                           "1..3", "1.2.", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3\n",
                                           "1.2.-3", "+1.2.3", "1.2.3-", "1.2.3+", "1.2.3-+b",
                                           "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a..b",
                                           "1.2.3-a_b", "1.2.3+a+b", "1.2.3-\xC3\xA9",
                                           "18446744073709551616.0.0", "1.99999999999999999999.0"));
