// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <expected>
#include <string>
#include <vector>

namespace inkveil::bench {

/// A key combination typed through the XTest extension, as the X server sees a keyboard.
class KeyChord {
public:
    /// The chord of `keys`, pressed in this order; fails when XTest is missing or a key is
    /// not on the keyboard.
    static std::expected<KeyChord, std::string> make(Display* display, std::vector<KeySym> keys);

    /// Presses every key in order and flushes, so the server has the presses on return.
    void press() const;
    /// Releases every key in reverse order and flushes.
    void release() const;

private:
    KeyChord(Display* display, std::vector<KeyCode> codes)
        : m_display(display), m_codes(std::move(codes)) {}

    Display* m_display;
    std::vector<KeyCode> m_codes;
};

}  // namespace inkveil::bench
