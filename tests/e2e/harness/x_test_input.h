// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace inkveil::e2e {

/// A point on the X screen, in root-window pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};

/// Real pointer and key input through the XTest extension, on a connection of its own, as a
/// user's devices would give it. Every call returns once the server has processed it.
class XTestInput {
public:
    /// Connects to `display` (e.g. ":12") and checks that it offers XTest.
    static std::expected<XTestInput, std::string> connect(const std::string& display);

    void move_to(ScreenPoint point);
    /// Moves there, then presses and releases `button` (1 is the primary button).
    void click(ScreenPoint point, unsigned button = 1);
    /// Presses and releases the key that gives `keysym`, holding Shift when the keysym sits
    /// on the key's shifted level.
    std::expected<void, std::string> tap(KeySym keysym);
    /// Presses the keys that give `keysyms` in order, then releases them in reverse order, as
    /// a user presses a shortcut such as Control+Shift+M.
    std::expected<void, std::string> chord(std::initializer_list<KeySym> keysyms);
    /// Types printable ASCII text one key at a time; "\n" is Return.
    std::expected<void, std::string> type(std::string_view text);

private:
    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    explicit XTestInput(Display* display) : m_display(display) {}

    void key(unsigned keycode, bool press);

    std::unique_ptr<Display, DisplayCloser> m_display;
};

}  // namespace inkveil::e2e
