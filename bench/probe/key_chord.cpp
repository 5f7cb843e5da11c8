// SPDX-License-Identifier: MIT
#include "key_chord.h"

#include <X11/extensions/XTest.h>

namespace inkveil::bench {

std::expected<KeyChord, std::string> KeyChord::make(Display* display, std::vector<KeySym> keys) {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    // Checked once here, so press and release can send fake events without checking again.
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        return std::unexpected("the display has no XTest extension");
    }
    std::vector<KeyCode> codes;
    for (const KeySym key : keys) {
        // A keysym that no key in the current keyboard map gives fails the whole chord, so only
        // part of it is never pressed.
        const KeyCode code = XKeysymToKeycode(display, key);
        if (code == 0) return std::unexpected("no key gives " + std::string(XKeysymToString(key)));
        codes.push_back(code);
    }
    return KeyChord(display, std::move(codes));
}

void KeyChord::press() const {
    for (const KeyCode code : m_codes) XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XFlush(m_display);
}

void KeyChord::release() const {
    // Reverse order, so keys pressed first are let go last: Control, Shift, M is released as M,
    // Shift, Control.
    for (auto code = m_codes.rbegin(); code != m_codes.rend(); ++code) {
        XTestFakeKeyEvent(m_display, *code, False, CurrentTime);
    }
    XFlush(m_display);
}

}  // namespace inkveil::bench
