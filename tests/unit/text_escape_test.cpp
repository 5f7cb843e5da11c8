// SPDX-License-Identifier: MIT
#include "shell/core/text_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/core/error.h"

using namespace casement;
using namespace std::string_literals;

TEST(DebugQuoted, QuotesLikeJsonAndWritesStrayBytesAsHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"No such file or directory", R"("No such file or directory")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"line\nbreak\ttab\r\b\f", R"("line\nbreak\ttab\r\b\f")"},
        {"nul \0 and \x1b"s, R"("nul \u0000 and \u001b")"},
        // DEL and the C1 controls (U+0080 to U+009F) too, which steer a terminal as well.
        {"del\x7f", R"("del\u007f")"},
        {"\xc2\x80", R"("\u0080")"},
        {"csi\xc2\x9b"
         "2J",
         R"("csi\u009b2J")"},
        {"\xc2\x9f", R"("\u009f")"},
        {"nbsp\xc2\xa0", "\"nbsp\xc2\xa0\""},
        {"café 名前 🎨", R"("café 名前 🎨")"},
        {"/data/\xff\xfe/com.inkveil.dev", R"("/data/\xff\xfe/com.inkveil.dev")"},
        // A sequence cut short: each of its bytes is shown, and the next byte read afresh.
        {"\xe2\x82"
         "A\xc3",
         R"("\xe2\x82A\xc3")"},
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
    };
    // The expected text is streamed so that a failing case can be told apart from the others.
    for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quoted(text), quoted) << quoted;
}

// The debug form is the kind name followed by the message in parentheses, quoted by the same
// rules, so the stray byte shows as \xff.
TEST(DebugQuoted, IsTheErrorsDebugForm) {
    const Error error{ErrorKind::Io, "the profile folder /tmp/\xff could not be created"};
    EXPECT_EQ(error.debug(), R"(Io("the profile folder /tmp/\xff could not be created"))");
}

// Only C0, DEL and C1 are escaped, each byte as \xNN. A C1 character therefore yields two escapes.
// Quotes, backslashes and backticks are left alone, and U+00A0, U+2028 and the replacement
// character pass through unchanged.
TEST(EscapeControlCharacters, EscapesC0DeleteAndC1AndNothingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"src/js/main.js", "src/js/main.js"},
        {"a b\\c\"d`e", "a b\\c\"d`e"},
        {"line\nnext\r", R"(line\x0anext\x0d)"},
        {"\x1b[31mred", R"(\x1b[31mred)"},
        {"nul\0"s, R"(nul\x00)"},
        {"del\x7f", R"(del\x7f)"},
        {"\xc2\x80", R"(\xc2\x80)"},
        {"\xc2\x9f", R"(\xc2\x9f)"},
        {"csi\xc2\x9b"
         "2J",
         R"(csi\xc2\x9b2J)"},
        {"nbsp\xc2\xa0 café \xe2\x80\xa8", "nbsp\xc2\xa0 café \xe2\x80\xa8"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(escape_control_characters(text), escaped) << escaped;
    }
}
