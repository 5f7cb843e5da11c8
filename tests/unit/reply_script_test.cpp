// SPDX-License-Identifier: MIT
#include "shell/core/reply_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "node_runner.h"

using namespace casement;
using Json = nlohmann::json;

namespace {

// A page with the callback `_42`, which prints what it receives as one line of JSON with every
// character outside ASCII escaped, so that the test sees the exact code units.
constexpr std::string_view page_with_callback = R"(
globalThis.window = globalThis;
window._42 = (value) => {
  const text = JSON.stringify(value);
  process.stdout.write(text.replace(/[\u007f-\uffff]/g,
      (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')) + '\n');
};
)";

}  // namespace

TEST(ReplyScript, ThePageReceivesExactlyTheValue) {
    if (!NodeRunner::available()) GTEST_SKIP() << "node is not installed";
    struct Case {
        const char* what;
        Json value;
        const char* received;
    };
    // Each `received` is the line the page prints: JavaScript numbers are doubles, so the 64-bit
    // extremes arrive rounded (2^64 − 1 prints as 18446744073709552000), while 2^53 − 1 survives
    // exactly. JSON has no NaN, so NaN arrives as null. Each invalid UTF-8 sequence becomes one
    // U+FFFD: the two bytes \xff and \xfe give two, and the lone trailing \xc3 gives one.
    const Case cases[] = {
        {"quotes", "say \"hi\" 'there'", R"("say \"hi\" 'there'")"},
        {"backslashes", "a\\b\\\\c\\", R"("a\\b\\\\c\\")"},
        {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"control characters", "\n\r\t\x01\x7f", R"("\n\r\t\u0001\u007f")"},
        {"markup", "</script><script>alert(1)</script>", R"("</script><script>alert(1)</script>")"},
        {"a try to break out of the call", "\"); throw 1; (\"", R"("\"); throw 1; (\"")"},
        {"outside the basic plane", "\xc3\xa9 \xf0\x9f\x98\x80", R"("\u00e9 \ud83d\ude00")"},
        {"invalid UTF-8 is replaced",
         "a\xff\xfe"
         "b\xc3",
         R"("a\ufffd\ufffdb\ufffd")"},
        {"largest 64-bit unsigned", std::numeric_limits<std::uint64_t>::max(),
         "18446744073709552000"},
        {"smallest 64-bit signed", std::numeric_limits<std::int64_t>::min(),
         "-9223372036854776000"},
        {"largest exact integer", 9007199254740991, "9007199254740991"},
        {"negative", -5, "-5"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"tiny double", 5e-324, "5e-324"},
        {"fraction", 0.1, "0.1"},
        {"not a number becomes null", std::nan(""), "null"},
        {"null", nullptr, "null"},
        {"nested, with awkward keys", Json::parse(R"({"k\"\u2028</":[1,null,true,{"":"x"}]})"),
         R"({"k\"\u2028</":[1,null,true,{"":"x"}]})"},
    };
    // One page receives every reply in turn, as it would on the main thread.
    std::string script(page_with_callback);
    // Every reply goes into one script, one per line, so a single node run covers all cases and
    // the output lines follow the order of `cases`.
    for (const auto& c : cases) script += make_reply_script(42, c.value) + "\n";
    const auto run = NodeRunner::run(script);
    // A nonzero exit means some reply threw and stopped the script; the captured output is printed
    // to show where.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::istringstream lines(run.output);
    for (const auto& c : cases) {
        std::string line;
        // If output runs short, `getline` leaves `line` empty, so the missing case fails instead
        // of being skipped.
        std::getline(lines, line);
        EXPECT_EQ(line, c.received) << c.what;
    }
}

TEST(ReplyScript, AMissingCallbackLeavesOnlyAConsoleWarning) {
    if (!NodeRunner::available()) GTEST_SKIP() << "node is not installed";
    // The page defines no `_7`, so the reply finds no callback; the script's last line shows
    // whether it kept running.
    const auto run = NodeRunner::run("globalThis.window = globalThis;\n" +
                                     make_reply_script(7, "late") + "\nconsole.log('went on');");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The warning names the missing callback as `_` followed by the id.
    EXPECT_THAT(run.output, ::testing::HasSubstr("no callback _7"));
    EXPECT_THAT(run.output, ::testing::HasSubstr("went on"));
}
