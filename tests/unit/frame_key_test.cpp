// SPDX-License-Identifier: MIT
#include "shell/core/frame_key.h"

#include <gtest/gtest.h>

using namespace casement;

// Two draws in a row must differ, each drawn text must be exactly 32 lowercase hexadecimal digits,
// and reading a drawn text back with from_text must give a key equal to the one drawn.
TEST(FrameKey, EachDrawnKeyIsNewAndHexadecimal) {
    const auto first = FrameKey::drawn();
    const auto second = FrameKey::drawn();
    EXPECT_EQ(first.text().size(), 32u);
    EXPECT_EQ(first.text().find_first_not_of("0123456789abcdef"), std::string::npos)
        << first.text();
    EXPECT_NE(first, second);
    EXPECT_EQ(FrameKey::from_text(first.text()), first);
}

TEST(FrameKey, AKnownKeyIsThirtyTwoLowercaseHexadecimalDigits) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(FrameKey::from_text(key)->text(), key);
    // Each rejected text breaks the rule in one way: empty, one digit short (31), one digit over
    // (33), upper-case letters, a non-hexadecimal 'g', and a text of the right length (31 digits
    // plus a quote makes 32) whose last byte is not a digit.
    const std::string wrong_texts[] = {"",
                                       key.substr(1),
                                       key + "0",
                                       "0123456789ABCDEF0123456789abcdef",
                                       "0123456789abcdeg0123456789abcdef",
                                       key.substr(1) + "'"};
    for (const auto& wrong : wrong_texts) {
        EXPECT_EQ(FrameKey::from_text(wrong), std::nullopt) << wrong;
    }
}

TEST(FrameKey, StripsItselfFromTheFrontOfATextAndNothingElse) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const auto frame_key = *FrameKey::from_text(key);
    struct Case {
        std::string posted;
        std::optional<std::string_view> rest;
    };
    // Each case pairs a posted text with what strip should leave. Only the full 32 digits at the
    // very front count, so a 31-digit prefix, a changed first digit, a last digit turned from 'f'
    // to 'e', or the key placed after other bytes all give nullopt, while key + key loses just its
    // first copy.
    const Case cases[] = {
        {key + "{\"cmd\":\"x\"}", "{\"cmd\":\"x\"}"},
        {key, ""},
        {key + key, key},
        {"", std::nullopt},
        {key.substr(0, 31), std::nullopt},
        {"1" + key.substr(1) + "{}", std::nullopt},
        {key.substr(0, 31) + "e{}", std::nullopt},
        {"{}" + key, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame_key.strip(c.posted), c.rest) << c.posted;
        // begins must agree with strip case by case: true exactly when strip yields a rest,
        // including the empty rest left by the bare key.
        EXPECT_EQ(frame_key.begins(c.posted), c.rest.has_value()) << c.posted;
    }
}
