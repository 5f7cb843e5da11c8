// SPDX-License-Identifier: MIT
// The start page's hot key beside other shortcuts on the same key, and across reloads of the
// page: each shortcut fires once per press, and a new document takes its keys afresh.
#include "page_test.h"

namespace inkveil::e2e {
namespace {

constexpr std::string_view control_alt_m = "ctrl+alt+m";
constexpr std::string_view control_alt_k = "ctrl+alt+k";

class PageHotKeysTest : public PageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open("index.html"));
        ASSERT_NO_FATAL_FAILURE(connect_input());
        ASSERT_NO_FATAL_FAILURE(wait_until_page_is_ready());
    }

    /// Waits until the start page has made its canvas and hidden its window, and every call it
    /// made on the way (its hot key among them) has been carried out.
    void wait_until_page_is_ready() {
        ASSERT_NO_FATAL_FAILURE(wait_until("document.querySelector('canvas') !== null"));
        ASSERT_TRUE(wait_visible(false));
        ASSERT_TRUE(wait_for_idle_workers(step_deadline()));
    }

    /// Registers `shortcut` from the page with a handler that counts its presses in
    /// `window[counter]`.
    std::expected<Settled, std::string> register_counting(std::string_view shortcut,
                                                          std::string_view counter) {
        return harness().settle("(window[" + js_string(counter) +
                                    "] = 0, window.__CASEMENT__.globalShortcut.register(" +
                                    js_string(shortcut) + ", () => ++window[" + js_string(counter) +
                                    "]))",
                                step_deadline());
    }

    /// Posts the bridge message `message` from the page while every worker is busy, so that
    /// the call still waits while the page is replaced; releases the workers once the new page
    /// has loaded, and waits until it is ready.
    void post_from_the_page_then_reload(std::string_view message) {
        auto held = HeldWorkers::hold(step_deadline());
        ASSERT_TRUE(held) << held.error();
        auto posted = harness().evaluate(
            "(" + bridge_post() + ")(" + std::string(message) + "); true", step_deadline());
        ASSERT_TRUE(posted) << posted.error();
        harness().reload();
        auto loaded = harness().wait_loaded(load_deadline());
        ASSERT_TRUE(loaded) << loaded.error();
        held->release();
        ASSERT_NO_FATAL_FAILURE(wait_until_page_is_ready());
    }
};

TEST_F(PageHotKeysTest, AShortcutOnTheHotKeysKeyFiresOncePerPressAndTheHotKeyStillToggles) {
    auto registered = register_counting("CommandOrControl+Alt+M", "altPresses");
    ASSERT_TRUE(registered) << registered.error();
    ASSERT_TRUE(registered->fulfilled) << registered->value;
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(input().key(control_alt_m));
        ASSERT_NO_FATAL_FAILURE(wait_until("altPresses === " + std::to_string(press)));
    }
    ASSERT_NO_FATAL_FAILURE(toggle_twice_with_the_hot_key());
    ASSERT_NO_FATAL_FAILURE(toggle_twice_with_the_hot_key());
    EXPECT_EQ(evaluate("altPresses"), Json(3)) << "the hot key fired the other shortcut";
}

TEST_F(PageHotKeysTest, AfterFiveQuickReloadsTheHotKeyShowsAndHidesTheNewPage) {
    for (int reload = 0; reload < 5; ++reload) {
        auto reloaded = harness().evaluate("location.reload(); true", step_deadline());
        ASSERT_TRUE(reloaded) << "reload " << reload << ": " << reloaded.error();
    }
    // The last page: loaded afresh, it made its canvas and hid the window again.
    ASSERT_NO_FATAL_FAILURE(
        wait_until("performance.getEntriesByType('navigation')[0].type === "
                   "'reload' && document.querySelector('canvas') !== null"));
    ASSERT_NO_FATAL_FAILURE(wait_until_page_is_ready());
    ASSERT_NO_FATAL_FAILURE(toggle_twice_with_the_hot_key());
    EXPECT_EQ(evaluate("showing"), Json(false));
}

TEST_F(PageHotKeysTest, ARegistrationStillWaitingFromThePageBeforeTakesNoKeyForIt) {
    ASSERT_NO_FATAL_FAILURE(post_from_the_page_then_reload(
        "{cmd: 'register', __casementModule: 'GlobalShortcut', shortcut: 'CommandOrControl+Alt+K', "
        "handler: 77, callback: 78, error: 79}"));

    // The new page can take the key, and its presses are its own.
    auto registered = register_counting("CommandOrControl+Alt+K", "kPresses");
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_TRUE(registered->fulfilled) << registered->value;
    ASSERT_TRUE(input().key(control_alt_k));
    ASSERT_NO_FATAL_FAILURE(wait_until("kPresses === 1"));
    ASSERT_NO_FATAL_FAILURE(toggle_twice_with_the_hot_key());
}

TEST_F(PageHotKeysTest, AnUnregisterStillWaitingFromThePageBeforeLeavesTheNewPagesHotKey) {
    // The old page gives up the hot key; the new page takes it again at load.
    ASSERT_NO_FATAL_FAILURE(post_from_the_page_then_reload(
        "{cmd: 'unregister', __casementModule: 'GlobalShortcut', "
        "shortcut: 'CommandOrControl+Shift+M', callback: 78, error: 79}"));

    ASSERT_NO_FATAL_FAILURE(toggle_twice_with_the_hot_key());
}

}  // namespace
}  // namespace inkveil::e2e
