// SPDX-License-Identifier: MIT
// The start page's hot key while the keyboard map changes under it, as `setxkbmap` does when
// the user picks another layout: the hot key moves with the letter M, and stays one shortcut.
// GoogleTest goes first: Xlib's macros (None among them) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on
#include <gdk/gdk.h>

#include <optional>
#include <string>
#include <vector>

#include "page_test.h"
#include "shell/glib/signal_guard.h"
#include "tests/e2e/support/child_process.h"

namespace inkveil::e2e {
namespace {

constexpr std::string_view hot_key_text = "CommandOrControl+Shift+M";

/// A keyboard layout, and the key that typed M under the layout before it, which the hot key
/// must leave: its keysym under this layout and its physical name as the page's `code` gives it.
struct Layout {
    std::string name;
    std::string old_m_key;
    std::string old_m_code;
};

class PageKeyboardMapTest : public PageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open("index.html"));
        ASSERT_NO_FATAL_FAILURE(connect_input());
        ASSERT_NO_FATAL_FAILURE(wait_until("document.querySelector('canvas') !== null"));
        ASSERT_TRUE(wait_visible(false));
        ASSERT_TRUE(wait_for_idle_workers(step_deadline()));
        // Connected after the shell's own handler, so it runs after it on each change.
        auto* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
        m_keys_changed = casement::glib::SignalGuard(
            keymap, g_signal_connect(keymap, "keys-changed", G_CALLBACK(&on_keys_changed), this));
    }

    void TearDown() override {
        // The X server outlives the test: the next test starts on the layout it knows.
        if (m_switched) {
            EXPECT_TRUE(load_layout("us"));
        }
    }

    /// Loads `layout` into the X server as the user's `setxkbmap` does, and waits until the
    /// shell's keyboard map gives M at its new key. Returns a connection that knows the new map.
    std::optional<XClient> switch_layout(const std::string& layout) {
        m_switched = true;
        if (!load_layout(layout)) return std::nullopt;
        // A new connection reads the map as it is now.
        const char* display = std::getenv("DISPLAY");
        auto keyboard = XClient::connect(display);
        EXPECT_TRUE(keyboard) << keyboard.error();
        if (!keyboard) return std::nullopt;
        m_expected_m_key = XKeysymToKeycode(keyboard->display(), XK_m);
        m_followed = false;
        if (!pump_until([&] { return m_followed; }, step_deadline())) {
            ADD_FAILURE() << "GDK's keyboard map never gave M at key " << m_expected_m_key
                          << " after setxkbmap " << layout;
            return std::nullopt;
        }
        return std::move(*keyboard);
    }

    /// Makes the page record the physical key of each key press that reaches it.
    void record_page_keys() {
        ASSERT_TRUE(
            harness().evaluate("window.keysSeen = []; addEventListener('keydown', "
                               "(event) => keysSeen.push(event.code)); true",
                               step_deadline()));
    }

    std::expected<Settled, std::string> call_global_shortcut(std::string_view operation,
                                                             std::string_view shortcut) {
        return harness().settle("window.__CASEMENT__.globalShortcut." + std::string(operation) +
                                    "(" + js_string(shortcut) +
                                    (operation == "register" ? ", () => ++window.mPresses" : "") +
                                    ")",
                                step_deadline());
    }

private:
    static void on_keys_changed(GdkKeymap* keymap, gpointer self) {
        auto& test = *static_cast<PageKeyboardMapTest*>(self);
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (!gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_m, &keys, &count)) return;
        for (gint i = 0; i < count; ++i) {
            if (keys[i].keycode == test.m_expected_m_key) test.m_followed = true;
        }
        g_free(keys);
    }

    bool load_layout(const std::string& layout) {
        ChildOptions options;
        options.argv = {"setxkbmap", "-display", std::getenv("DISPLAY"), layout};
        options.stdout_capture = Capture::Inherit;
        options.stderr_capture = Capture::Inherit;
        auto child = ChildProcess::spawn(std::move(options));
        if (!child) {
            ADD_FAILURE() << child.error();
            return false;
        }
        const auto status = child->wait_exit(step_deadline());
        if (status != 0) {
            ADD_FAILURE() << "setxkbmap " << layout << " ended with "
                          << (status ? std::to_string(*status) : std::string("no exit in time"));
            return false;
        }
        return true;
    }

    casement::glib::SignalGuard m_keys_changed;
    bool m_switched = false;
    unsigned m_expected_m_key = 0;
    bool m_followed = false;
};

TEST_F(PageKeyboardMapTest, TheHotKeyFollowsTheKeyThatTypesMAndStaysOneShortcut) {
    ASSERT_NO_FATAL_FAILURE(record_page_keys());
    // On French AZERTY M is where ';' is on US QWERTY; and back again.
    const Layout layouts[] = {{"fr", "comma", "KeyM"}, {"us", "semicolon", "Semicolon"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE("layout " + layout.name);
        auto keyboard = switch_layout(layout.name);
        ASSERT_TRUE(keyboard);

        ASSERT_TRUE(keyboard->key("ctrl+shift+m"));
        ASSERT_TRUE(wait_visible(true)) << "the key that types M now did not show the overlay";

        // The old key position is an ordinary key again: its press reaches the shown page.
        ASSERT_TRUE(harness().evaluate("keysSeen = []; true", step_deadline()));
        ASSERT_TRUE(keyboard->key("ctrl+shift+" + layout.old_m_key));
        auto reached = harness().wait_until(
            "keysSeen.includes(" + js_string(layout.old_m_code) + ")", step_deadline());
        ASSERT_TRUE(reached) << "the key that typed M before still belongs to a grab: "
                             << reached.error();
        EXPECT_TRUE(harness().visible()) << "the old key position toggled the overlay";

        ASSERT_TRUE(keyboard->key("ctrl+shift+m"));
        ASSERT_TRUE(wait_visible(false));

        auto again = call_global_shortcut("register", hot_key_text);
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(again->fulfilled) << "a second registration of the hot key was taken";
        EXPECT_NE(again->value.dump().find("already registered"), std::string::npos)
            << again->value;
    }

    // One unregister frees the key: a new registration takes it and has each press to itself.
    auto unregistered = call_global_shortcut("unregister", hot_key_text);
    ASSERT_TRUE(unregistered) << unregistered.error();
    ASSERT_TRUE(unregistered->fulfilled) << unregistered->value;
    ASSERT_TRUE(harness().evaluate("window.mPresses = 0; true", step_deadline()));
    auto registered = call_global_shortcut("register", hot_key_text);
    ASSERT_TRUE(registered) << registered.error();
    ASSERT_TRUE(registered->fulfilled) << registered->value;
    ASSERT_TRUE(input().key("ctrl+shift+m"));
    ASSERT_NO_FATAL_FAILURE(wait_until("mPresses === 1"));
    ASSERT_TRUE(wait_for_idle_workers(step_deadline()));
    pump_pending(100);
    EXPECT_FALSE(harness().visible()) << "the unregistered hot key still toggled the overlay";
    EXPECT_EQ(evaluate("mPresses"), Json(1));
}

}  // namespace
}  // namespace inkveil::e2e
