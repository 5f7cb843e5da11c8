// SPDX-License-Identifier: MIT
#include "shell/core/shell_scope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "param_name.h"
#include "shell/core/app_context.h"

using namespace casement;
using ::testing::HasSubstr;

namespace {

constexpr std::string_view k_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// As a function-local static, the scope and its pattern are built on the first call and then
// shared by every test that calls scope().
const ShellScope& scope() {
    static const ShellScope shell_scope{OpenPattern::compile(k_open_pattern).value(), {}};
    return shell_scope;
}

struct TargetCase {
    const char* name;
    std::string_view target;
    bool opens;

    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class OpenLinks : public ::testing::TestWithParam<TargetCase> {};

}  // namespace

// Pins the pattern's length, so any edit to k_open_pattern has to change this count along with it.
TEST(OpenPattern, TheOpenLinkPatternIsFortyTwoCharacters) {
    EXPECT_EQ(k_open_pattern.size(), 42u);
}

TEST_P(OpenLinks, PassOnlyWithSchemeThenWordCharacterThenOneMore) {
    const auto& [name, target, opens] = GetParam();
    const auto result = scope().check_open(target);
    EXPECT_EQ(result.has_value(), opens);
}

// The cases probe the pattern's edges: one versus two characters after the scheme, a line feed
// right after the first word character (the final dot does not match it) versus after two, the
// case of the scheme, a leading space, and bytes that are not valid UTF-8, which are refused
// rather than matched.
INSTANTIATE_TEST_SUITE_P(
    ShellScope, OpenLinks,
    ::testing::Values(TargetCase{"HttpsOneWordCharacter", "https://a", false},
                      TargetCase{"HttpsTwoWordCharacters", "https://ab", true},
                      TargetCase{"HttpFullUrl", "http://example.org/path?q=1", true},
                      TargetCase{"TelOneDigit", "tel:1", false},
                      TargetCase{"TelTwoDigits", "tel:12", true},
                      TargetCase{"Mailto", "mailto:someone@example.org", true},
                      TargetCase{"WordThenAnything", "https://a b\tc", true},
                      TargetCase{"UnicodeLetterThenDot", "https://\xC3\xA9.", true},
                      TargetCase{"HanLetters", "https://\xE4\xBE\x8B\xE5\xAD\x90", true},
                      TargetCase{"UnderscoreIsAWordCharacter", "https://_x", true},
                      TargetCase{"PlusFirst", "tel:+1", false},
                      TargetCase{"LineFeedSecond", "https://a\n", false},
                      TargetCase{"LineFeedLater", "https://ab\n", true},
                      TargetCase{"HyphenFirst", "https://-x", false},
                      TargetCase{"SlashFirst", "https:///x", false},
                      TargetCase{"UpperCaseScheme", "HTTPS://example.org", false},
                      TargetCase{"MixedCaseScheme", "Mailto:someone", false},
                      TargetCase{"File", "file:///etc/passwd", false},
                      TargetCase{"Ftp", "ftp://example.org", false},
                      TargetCase{"BarePath", "/home/user/file.txt", false},
                      TargetCase{"SchemeNotAtStart", " https://example.org", false},
                      TargetCase{"Empty", "", false},
                      TargetCase{"InvalidUtf8AfterScheme", "https://\xFF\xFF", false},
                      TargetCase{"InvalidUtf8Later", "https://ab\xC3", false}),
    ParamName{});

// The expected text names position 0 and the whole pattern, so a change to either the wording or
// k_open_pattern has to be made here too.
TEST(ShellScope, RefusalNamesPositionZeroAndEndsWithThePattern) {
    const auto result = scope().check_open("file:///etc/passwd");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::Scope);
    EXPECT_EQ(result.error().message,
              "shell error: failed to open: the argument at position 0 does not match the "
              "open-link pattern " +
                  std::string(k_open_pattern));
}

TEST(ShellScope, WithoutAPatternNothingOpens) {
    // A default-constructed scope holds no pattern, and even a well-formed https link is refused
    // with the common message prefix.
    const ShellScope closed;
    const auto result = closed.check_open("https://example.org");
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message, HasSubstr("shell error: failed to open: "));
}

TEST(ShellScope, CopiesShareTheCompiledPatternAndAppContextStaysCopyable) {
    static_assert(std::is_copy_constructible_v<ShellScope>);
    static_assert(std::is_nothrow_move_constructible_v<ShellScope>);
    static_assert(std::is_copy_constructible_v<AppContext>);
    // The copy must still decide exactly as the original does, passing the two-character target
    // and refusing the one-character one.
    ShellScope copy = scope();
    EXPECT_TRUE(copy.check_open("https://ab").has_value());
    EXPECT_FALSE(copy.check_open("https://a").has_value());
    // open is reached through ->, and its text() gives back the source pattern unchanged.
    EXPECT_EQ(copy.open->text(), k_open_pattern);
}

TEST(OpenPattern, CompileFailureCarriesTheEnginesMessage) {
    // These messages come from the regular expression engine; only substrings are checked, so the
    // rest of the engine's wording may vary.
    const auto unbalanced = OpenPattern::compile("^(https://");
    ASSERT_FALSE(unbalanced.has_value());
    EXPECT_EQ(unbalanced.error().kind, ErrorKind::InvalidPattern);
    EXPECT_THAT(unbalanced.error().message, HasSubstr("missing closing parenthesis"));

    const auto not_utf8 = OpenPattern::compile("^\xFF");
    ASSERT_FALSE(not_utf8.has_value());
    EXPECT_THAT(not_utf8.error().message, HasSubstr("UTF-8 error"));
}
