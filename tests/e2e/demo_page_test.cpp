// SPDX-License-Identifier: MIT
// The greeting demo page driven as a user would: pointer clicks and key presses through XTest.
#include <X11/keysym.h>

#include "page_test.h"

namespace inkveil::e2e {
namespace {

constexpr std::string_view input_is_focused =
    "document.activeElement === document.querySelector('#greet-input')";

class DemoPageTest : public PageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open("indexant.html"));
        ASSERT_NO_FATAL_FAILURE(connect_input());
    }

    void click_into_input() {
        ASSERT_NO_FATAL_FAILURE(click("#greet-input"));
        ASSERT_NO_FATAL_FAILURE(wait_until(input_is_focused));
    }

    void wait_for_input_value(std::string_view value) {
        ASSERT_NO_FATAL_FAILURE(
            wait_until("document.querySelector('#greet-input').value === " + js_string(value)));
    }

    void wait_for_message(std::string_view text) {
        ASSERT_NO_FATAL_FAILURE(
            wait_until("document.querySelector('#greet-msg').textContent === " + js_string(text)));
    }

    Json message_text() { return evaluate("document.querySelector('#greet-msg').textContent"); }
};

TEST_F(DemoPageTest, ButtonShowsTheGreetingOfTheTypedNameAsText) {
    const std::string name = R"(<b>Ada</b> & "Bo")";
    ASSERT_NO_FATAL_FAILURE(click_into_input());
    ASSERT_NO_FATAL_FAILURE(type(name));
    ASSERT_NO_FATAL_FAILURE(wait_for_input_value(name));

    ASSERT_NO_FATAL_FAILURE(click("#greet-button"));
    ASSERT_NO_FATAL_FAILURE(wait_for_message(greeting(name)));
    // The markup in the name is shown, not interpreted.
    EXPECT_EQ(evaluate("document.querySelector('#greet-msg b') === null"), Json(true));
    EXPECT_EQ(evaluate("document.querySelector('#greet-msg').innerHTML.includes('<b>')"),
              Json(false));
    EXPECT_EQ(evaluate("document.querySelector('#greet-msg').childNodes.length"), Json(1));
}

TEST_F(DemoPageTest, EnterInTheInputSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(click_into_input());
    ASSERT_NO_FATAL_FAILURE(type("Ada"));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    // A key typed after Enter shows that the page has handled Enter; a greet sent on it would
    // be answered before the host answers a command that the test sends afterwards.
    ASSERT_NO_FATAL_FAILURE(type("x"));
    ASSERT_NO_FATAL_FAILURE(wait_for_input_value("Adax"));
    auto probe = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'probe'})",
                                  step_deadline());
    ASSERT_TRUE(probe) << probe.error();
    ASSERT_TRUE(probe->fulfilled) << probe->value;
    EXPECT_EQ(message_text(), Json(""));

    // The paragraph does change on a click, so the check above could have failed.
    ASSERT_NO_FATAL_FAILURE(click("#greet-button"));
    ASSERT_NO_FATAL_FAILURE(wait_for_message(greeting("Adax")));
}

TEST_F(DemoPageTest, QuickClicksShowEachReplyInClickOrderAndKeepTheLast) {
    // Every text the paragraph shows, in order.
    ASSERT_EQ(evaluate(R"(
        window.shownTexts = [];
        const message = document.querySelector('#greet-msg');
        new MutationObserver(() => window.shownTexts.push(message.textContent))
            .observe(message, {childList: true, characterData: true, subtree: true});
        true)"),
              Json(true));
    ASSERT_NO_FATAL_FAILURE(click_into_input());

    // One burst, nothing waits for a reply. The web view queues pointer and key events apart,
    // so a key may overtake a click: the burst presses the button from the keyboard (Tab to
    // it, Space clicks it, Shift+Tab back to the input), keeping every step in order. The
    // first click goes with the empty input.
    for (const std::string_view name_part : {"", "A", "B"}) {
        if (!name_part.empty()) {
            ASSERT_NO_FATAL_FAILURE(tap(XK_End));
            ASSERT_NO_FATAL_FAILURE(type(name_part));
        }
        ASSERT_NO_FATAL_FAILURE(tap(XK_Tab));
        ASSERT_NO_FATAL_FAILURE(tap(XK_space));
        ASSERT_NO_FATAL_FAILURE(tap(XK_ISO_Left_Tab));
    }

    ASSERT_NO_FATAL_FAILURE(wait_until("window.shownTexts.length >= 3"));
    // Any further reply would arrive before the answer to this one.
    auto probe = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'probe'})",
                                  step_deadline());
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ(evaluate("window.shownTexts"),
              Json::array({greeting(""), greeting("A"), greeting("AB")}));
    EXPECT_EQ(message_text(), Json(greeting("AB")));
}

}  // namespace
}  // namespace inkveil::e2e
