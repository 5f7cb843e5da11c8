// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/e2e/support/deadline.h"
#include "tests/e2e/support/rect.h"
#include "tests/e2e/support/rgb.h"
#include "tests/e2e/support/x_client.h"
#include "tests/e2e/support/x_types.h"

namespace inkveil::e2e {

/// An input event that a probe window received.
struct ProbeEvent {
    enum class Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Motion };

    Kind kind = Kind::KeyDown;
    /// The button number, or the keycode.
    unsigned detail = 0;
    /// For keys: the key's keysym without modifiers (XK_m for "ctrl+shift+m").
    KeySymbol keysym = 0;
    /// The X modifier and button mask just before the event (ShiftMask is 1, ControlMask 4).
    unsigned state = 0;
    /// The pointer in the window's own coordinates, and on the screen.
    Point position;
    Point root_position;
};

/// What a probe window looks like.
struct ProbeOptions {
    std::string title = "e2e probe";
    /// Where it asks to be; a window manager may place it elsewhere.
    Rect area{50, 60, 300, 200};
    Rgb background = Rgb::from_hex(0xcc2211);
};

/// A plain top-level window on a connection of its own, as a simple application makes one:
/// titled (WM_NAME and _NET_WM_NAME), WM_CLASS "e2e-probe" "E2eProbe", accepting the focus,
/// filled with one colour, and recording the keys, buttons and button-held motion it gets.
/// Created unmapped. For checking input and screenshots, and for covering another window.
class ProbeWindow {
public:
    static std::expected<ProbeWindow, std::string> create(const std::string& display_name,
                                                          const ProbeOptions& options = {});

    ProbeWindow(ProbeWindow&&) noexcept = default;
    ProbeWindow& operator=(ProbeWindow&&) noexcept = default;
    ~ProbeWindow() = default;

    WindowId id() const { return m_window; }
    void map() const;
    void unmap() const;
    void raise() const;

    /// Sets an ATOM-list property, such as _NET_WM_WINDOW_TYPE.
    void set_atom_list(const char* property, std::span<const char* const> atom_names) const;
    /// Sets a format-32 property of the type of the same name, such as _MOTIF_WM_HINTS.
    void set_longs(const char* property, std::span<const long> values) const;

    /// The next event of `kind`, dropping events of other kinds that came before it.
    std::optional<ProbeEvent> next_event(ProbeEvent::Kind kind, Deadline deadline);

private:
    ProbeWindow(XClient connection, WindowId window)
        : m_connection(std::move(connection)), m_window(window) {}

    XClient m_connection;
    WindowId m_window;
};

}  // namespace inkveil::e2e
