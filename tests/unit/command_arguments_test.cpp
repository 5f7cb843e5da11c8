// SPDX-License-Identifier: MIT
#include "shell/core/command_arguments.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using namespace casement;

// Escapes are decoded by `Json::parse`, and the taken value is returned without further change.
// The unrelated `other` key is ignored.
TEST(TakeStringArgument, GivesAStringValueUnchanged) {
    const auto arguments = Json::parse(R"({"path": "a \"b\"\n\u00e9", "other": 1})");
    EXPECT_EQ(take_string_argument(arguments, "open", "path"), "a \"b\"\n\u00e9");
}

// Every message starts with "invalid args `key` for command `cmd`: ", followed by what went wrong:
// a missing key, or the actual type next to the one expected.
TEST(TakeStringArgument, ErrorTextsNameTheKeyAndTheCommand) {
    const auto missing = take_string_argument(Json::object(), "open", "path");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "invalid args `path` for command `open`: command open missing required key path");

    const auto wrong = take_string_argument(Json{{"path", 3}}, "open", "path");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message,
              "invalid args `path` for command `open`: invalid type: integer `3`, expected a "
              "borrowed string");
}

// A key is looked up only inside a JSON object. Any other value is reported as missing the key,
// not as having the wrong type.
TEST(TakeStringArgument, KeysAreNotLookedUpInsideNonObjects) {
    // An array holding the key's text, or a bare string, is no object with that key.
    for (const auto* text : {R"(["name"])", R"("name")", "null", "7"}) {
        // Labels each failure with the input text, because every case shares the same assertions.
        SCOPED_TRACE(text);
        const auto taken = take_string_argument(Json::parse(text), "greet", "name");
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().message,
                  "invalid args `name` for command `greet`: command greet missing required key "
                  "name");
    }
}

// A locale with a decimal comma and digit grouping must not leak into the texts.
TEST(TakeStringArgument, NumberTextsIgnoreTheLocale) {
    // `setlocale` returns null when the locale is not installed, and the case is skipped rather
    // than run under the wrong locale.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    // The C++ global locale is set as well, so both C and C++ number formatting would use the
    // German decimal comma and grouping.
    std::locale::global(std::locale("de_DE.UTF-8"));

    const auto arguments = Json::parse(R"({"f": 1234.5, "i": 1234567, "n": -1234567})");
    const auto floating = take_string_argument(arguments, "c", "f");
    const auto unsigned_integer = take_string_argument(arguments, "c", "i");
    const auto negative_integer = take_string_argument(arguments, "c", "n");

    // The locale is restored before any ASSERT can return early, so a failure here cannot leave
    // later cases running under the German locale.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    ASSERT_FALSE(floating);
    ASSERT_FALSE(unsigned_integer);
    ASSERT_FALSE(negative_integer);
    // Under de_DE, 1234.5 would print as "1.234,5" and 1234567 as "1.234.567". Finding the plain
    // forms shows that the locale had no effect.
    EXPECT_NE(floating.error().message.find("floating point `1234.5`"), std::string::npos);
    EXPECT_NE(unsigned_integer.error().message.find("integer `1234567`"), std::string::npos);
    EXPECT_NE(negative_integer.error().message.find("integer `-1234567`"), std::string::npos);
}
