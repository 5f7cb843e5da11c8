// SPDX-License-Identifier: MIT
#include "x_test_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace inkveil::e2e {

// The connection is owned by `input` before the XTest check, so the error return there closes it
// through DisplayCloser instead of leaking it.
std::expected<XTestInput, std::string> XTestInput::connect(const std::string& display) {
    auto* connection = XOpenDisplay(display.c_str());
    if (!connection) return std::unexpected("cannot open the X display " + display);
    XTestInput input(connection);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection, &event_base, &error_base, &major, &minor)) {
        return std::unexpected("the X display " + display + " has no XTest extension");
    }
    return input;
}

void XTestInput::move_to(ScreenPoint point) {
    // A screen of -1 asks XTest for the screen the pointer is on, and CurrentTime sends the event
    // with no delay.
    XTestFakeMotionEvent(m_display.get(), -1, point.x, point.y, CurrentTime);
    // XSync waits until the server has handled the motion, so a capture or click right after sees
    // the pointer already there.
    XSync(m_display.get(), False);
}

void XTestInput::click(ScreenPoint point, unsigned button) {
    move_to(point);
    // Press then release with no sync in between; the single XSync after both makes the click
    // complete on return.
    XTestFakeButtonEvent(m_display.get(), button, True, CurrentTime);
    XTestFakeButtonEvent(m_display.get(), button, False, CurrentTime);
    XSync(m_display.get(), False);
}

// No sync here: tap and chord send a whole sequence of presses and releases, then sync once.
void XTestInput::key(unsigned keycode, bool press) {
    XTestFakeKeyEvent(m_display.get(), keycode, press ? True : False, CurrentTime);
}

std::expected<void, std::string> XTestInput::tap(KeySym keysym) {
    auto* display = m_display.get();
    const auto keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        return std::unexpected(std::string("no key gives the keysym ") + XKeysymToString(keysym));
    }
    // Shift is held only when level 0 of the key lacks the keysym and level 1 has it; on a US
    // layout XK_A sits on level 1 of the key whose level 0 is XK_a, so typing "A" presses Shift
    // around that key.
    const bool shifted = XkbKeycodeToKeysym(display, keycode, 0, 0) != keysym &&
                         XkbKeycodeToKeysym(display, keycode, 0, 1) == keysym;
    const auto shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted) key(shift, true);
    key(keycode, true);
    key(keycode, false);
    if (shifted) key(shift, false);
    XSync(display, False);
    return {};
}

std::expected<void, std::string> XTestInput::chord(std::initializer_list<KeySym> keysyms) {
    auto* display = m_display.get();
    std::vector<unsigned> keycodes;
    // Every keysym is resolved before any key goes down, so an unknown keysym returns with no key
    // left held.
    for (const auto keysym : keysyms) {
        const auto keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0) {
            return std::unexpected(std::string("no key gives the keysym ") +
                                   XKeysymToString(keysym));
        }
        keycodes.push_back(keycode);
    }
    for (const auto keycode : keycodes) key(keycode, true);
    for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode)
        key(*keycode, false);
    XSync(display, False);
    return {};
}

// Characters are checked and typed one by one, so when an invalid character or a failed tap ends
// the loop, the characters before it have already been typed.
std::expected<void, std::string> XTestInput::type(std::string_view text) {
    for (const char c : text) {
        if (c != '\n' && (c < 0x20 || c > 0x7e)) {
            return std::unexpected("only printable ASCII and line feeds can be typed");
        }
        // Printable ASCII keysyms have the character's own code.
        const KeySym keysym = c == '\n' ? XK_Return : static_cast<KeySym>(c);
        // For example 'a' is 0x61, which is XK_a, and ' ' is 0x20, which is XK_space.
        if (auto tapped = tap(keysym); !tapped) return tapped;
    }
    return {};
}

}  // namespace inkveil::e2e
