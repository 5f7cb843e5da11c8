// SPDX-License-Identifier: MIT
// Bridge calls from the start page, answered by Inkveil's own command handler and the shell.
#include "page_test.h"
#include "tests/support/output_capture.h"

namespace inkveil::e2e {
namespace {

using test_support::OutputCapture;

constexpr std::string_view invoke_my_custom_command =
    "window.__CASEMENT__.core.invoke('my_custom_command')";

class StartPageTest : public PageTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("index.html")); }
};

TEST_F(StartPageTest, MyCustomCommandWritesItsLineAndResolvesWithNull) {
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    auto settled = harness().settle(invoke_my_custom_command, step_deadline());
    // The line is out before the reply is handed over.
    const auto written = capture->finish();

    ASSERT_TRUE(settled) << settled.error();
    EXPECT_TRUE(settled->fulfilled) << settled->value;
    EXPECT_EQ(settled->value, Json(nullptr));
    EXPECT_EQ(written, std::string_view("Called from main\n"));
    EXPECT_EQ(written.size(), 17u);
}

TEST_F(StartPageTest, MyCustomCommandSentBeforeGreetAndBothAreAnsweredOnce) {
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    // Posted as the bridge posts them, to callbacks that count their calls.
    auto posted = harness().evaluate("const post = " + bridge_post() + R"(;
        window.replies = {};
        for (const id of [101, 102, 201, 202]) {
            window['_' + id] = (value) => (window.replies[id] = window.replies[id] || []).push(value);
        }
        post({cmd: 'my_custom_command', callback: 101, error: 102});
        post({cmd: 'greet', name: 'Ada', callback: 201, error: 202});
        true)",
                                     step_deadline());
    auto both = harness().wait_until("window.replies[101] && window.replies[201]", step_deadline());
    // A second answer to the first command would come before the answer to a later one.
    auto later = harness().settle(invoke_my_custom_command, step_deadline());
    auto replies = harness().evaluate("window.replies", step_deadline());
    const auto written = capture->finish();

    ASSERT_TRUE(posted) << posted.error();
    ASSERT_TRUE(both) << both.error();
    ASSERT_TRUE(later) << later.error();
    ASSERT_TRUE(replies) << replies.error();
    EXPECT_EQ(*replies,
              Json({{"101", Json::array({nullptr})}, {"201", Json::array({greeting("Ada")})}}));
    EXPECT_EQ(written, std::string_view("Called from main\nCalled from main\n"));
}

// A NUL byte does not end a bridge text. The text below, read whole, is no message at all; cut
// at its NUL, it would be a greet.
TEST_F(StartPageTest, ABridgeTextWithANulByteIsReadWholeAndGetsNoAnswer) {
    auto posted = harness().evaluate("const post = " + bridge_post() + ";\nconst key = " +
                                         js_string(harness().window().frame_key().text()) + R"(;
        window.replies = {};
        for (const id of [301, 302, 401, 402]) {
            window['_' + id] = (value) => (window.replies[id] = window.replies[id] || []).push(value);
        }
        window.reported = [];
        console.error = (text) => reported.push(String(text));
        const greet = JSON.stringify({cmd: 'greet', name: 'Ada', callback: 301, error: 302});
        window.nulAt = greet.length;
        window.webkit.messageHandlers.casement.postMessage(key + greet + '\u0000 and more');
        post({cmd: 'greet', name: 'Bea', callback: 401, error: 402});
        true)",
                                     step_deadline());
    // Texts are routed in the order they were posted, and greet is answered at once: once the
    // second one is answered, the first has had its turn.
    auto answered = harness().wait_until("window.replies[401]", step_deadline());
    auto seen = harness().evaluate("({replies, reported, nulAt})", step_deadline());

    ASSERT_TRUE(posted) << posted.error();
    ASSERT_TRUE(answered) << answered.error();
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(seen->at("replies"), Json({{"401", Json::array({greeting("Bea")})}}))
        << "the text was answered as what comes before its NUL";
    const auto nul_at = seen->at("nulAt").get<int>();
    EXPECT_EQ(seen->at("reported"),
              Json::array({"[casement] a bridge message was dropped: bridge message is not JSON: "
                           "a NUL byte at byte " +
                           std::to_string(nul_at)}));
}

struct BridgeCall {
    std::string_view expression;
    bool fulfilled;
    Json value;
};

TEST_F(StartPageTest, BridgeCallsSettleWithTheHostsAnswers) {
    const BridgeCall calls[] = {
        {"window.__CASEMENT__.core.invoke('greet', {name: 'Ada'})", true, greeting("Ada")},
        {"window.__CASEMENT__.core.invoke('greet', {name: 5})", false,
         "invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed "
         "string"},
        {"window.__CASEMENT__.core.invoke('nope')", false, "command nope not found"},
        {"window.__CASEMENT__.fs.invoke('readTextFile', {path: '/etc/hostname'})", false,
         "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist."},
        {"window.__CASEMENT__.app.getVersion()", true, "1.2.0"},
        {"window.__CASEMENT__.app.getName()", true, "Inkveil"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.expression);
        auto settled = harness().settle(call.expression, step_deadline());
        ASSERT_TRUE(settled) << settled.error();
        EXPECT_EQ(settled->fulfilled, call.fulfilled);
        EXPECT_EQ(settled->value, call.value);
    }
}

}  // namespace
}  // namespace inkveil::e2e
