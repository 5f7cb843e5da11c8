// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/support/deadline.h"
#include "tests/e2e/support/key_combo.h"
#include "tests/e2e/support/rect.h"
#include "tests/e2e/support/screenshot.h"
#include "tests/e2e/support/x_types.h"

namespace inkveil::e2e {

/// Which windows a search considers.
enum class Visibility {
    /// Every window, mapped or not (GTK also keeps a hidden helper window with the app's title).
    Any,
    /// Only windows that are viewable: mapped, with every ancestor mapped.
    Viewable,
};

/// What a window title must be: exactly a text, or match a regular expression as a whole.
class TitleMatch {
public:
    TitleMatch(std::string exact) : m_text(std::move(exact)) {}
    TitleMatch(const char* exact) : m_text(exact) {}
    /// A title that `pattern` (ECMAScript syntax) matches entirely.
    static TitleMatch regex(std::string pattern);

    bool matches(const std::string& title) const;
    /// The match as a failure message shows it.
    std::string describe() const;

private:
    TitleMatch() = default;

    std::string m_text;
    std::optional<std::regex> m_pattern;
};

/// A window's WM_CLASS: instance name and class name.
struct WmClass {
    std::string instance;
    std::string class_name;

    friend bool operator==(const WmClass&, const WmClass&) = default;
};

/// A test's own Xlib connection to a session: looks windows up, reads their state and
/// properties, sends input through XTest and takes screenshots. Every input call ends with
/// XSync, so the server has the events when it returns. X errors on its connection (a window
/// gone meanwhile) make the query in question come back empty instead of ending the test
/// process; errors on the process's other connections go to the handler set before.
/// Move-only; the connection closes with it, which must happen before the server stops.
class XClient {
public:
    /// Connects to `display_name`, such as ":101".
    static std::expected<XClient, std::string> connect(const std::string& display_name);

    XDisplay* display() const { return m_display.get(); }
    WindowId root() const;
    /// The size of the default screen.
    Rect screen() const;
    void sync() const;

    // Windows.

    /// Every window whose _NET_WM_NAME (or else WM_NAME) matches, in tree order.
    std::vector<WindowId> find_windows(const TitleMatch& match, Visibility visibility) const;
    /// The first such window.
    std::optional<WindowId> find_window(const TitleMatch& match, Visibility visibility) const;
    /// Waits until a viewable window with that title exists, and returns it.
    std::expected<WindowId, std::string> wait_for_window_mapped(const TitleMatch& match,
                                                                Deadline deadline) const;
    /// Waits until `window` is viewable.
    testing::AssertionResult wait_for_mapped(WindowId window, Deadline deadline) const;
    /// Waits until `window` is no longer viewable (or no longer exists).
    testing::AssertionResult wait_for_unmapped(WindowId window, Deadline deadline) const;

    /// _NET_WM_NAME if set, else WM_NAME.
    std::optional<std::string> title(WindowId window) const;
    /// The window's position and size in root coordinates (without a frame the window manager
    /// adds); nullopt if the window does not exist.
    std::optional<Rect> geometry(WindowId window) const;
    bool is_viewable(WindowId window) const;

    // Properties.

    /// The names of the atoms in an ATOM-list property, such as "_NET_WM_STATE_FULLSCREEN" in
    /// _NET_WM_STATE; empty when unset.
    std::vector<std::string> atom_list(WindowId window, const char* property) const;
    std::vector<std::string> net_wm_state(WindowId window) const {
        return atom_list(window, "_NET_WM_STATE");
    }
    std::vector<std::string> window_types(WindowId window) const {
        return atom_list(window, "_NET_WM_WINDOW_TYPE");
    }
    /// The decorations field of _MOTIF_WM_HINTS (0 for none) when the hints set it.
    std::optional<unsigned long> motif_decorations(WindowId window) const;
    std::optional<WmClass> wm_class(WindowId window) const;
    /// The window named by a WINDOW property, such as _NET_SUPPORTING_WM_CHECK; nullopt when
    /// unset or None.
    std::optional<WindowId> window_property(WindowId window, const char* property) const;

    // Focus and stacking.

    /// The root's _NET_ACTIVE_WINDOW, as the window manager announces it.
    std::optional<WindowId> active_window() const;
    /// The window holding the keyboard focus, resolved to its top-level client window (the one
    /// carrying WM_STATE, or without a window manager the child of the root). Nullopt when the
    /// focus is None or PointerRoot.
    std::optional<WindowId> input_focus() const;
    /// The top-level windows from bottom to top: _NET_CLIENT_LIST_STACKING when the window
    /// manager keeps it, else the children of the root.
    std::vector<WindowId> stacking_order() const;

    // Input through XTest.

    /// Presses and releases a combination such as "ctrl+shift+m" (see KeyCombo).
    testing::AssertionResult key(std::string_view combo) const;
    testing::AssertionResult key(const KeyCombo& combo) const;
    /// Presses a combination's keys in order and holds them, the modifiers first.
    testing::AssertionResult press(const KeyCombo& combo) const;
    /// Releases a combination's keys in the reverse order.
    testing::AssertionResult release(const KeyCombo& combo) const;
    /// Presses and releases the key that gives `keysym`, with Shift held when the keysym is
    /// on the key's shifted level, as typing the character does.
    testing::AssertionResult tap(KeySymbol keysym) const;
    /// Types printable ASCII text one key at a time; "\n" is Return.
    testing::AssertionResult type(std::string_view text) const;
    /// Presses a key without releasing it, for holds and auto-repeat.
    testing::AssertionResult press_key(KeySymbol keysym) const;
    testing::AssertionResult release_key(KeySymbol keysym) const;
    testing::AssertionResult press_key(std::string_view name) const;
    testing::AssertionResult release_key(std::string_view name) const;

    void move_pointer(int x, int y) const;
    void move_pointer(Point point) const { move_pointer(point.x, point.y); }
    void button_down(unsigned button) const;
    void button_up(unsigned button) const;
    /// Moves to `point`, then presses and releases `button` there.
    void click(Point point, unsigned button = 1) const;
    /// Moves to the first point, presses `button`, moves through the others and releases it,
    /// pacing the events (`pace_input`) so that each move arrives on its own.
    void drag(std::span<const Point> path, unsigned button = 1) const;

    // Events.

    /// Waits until an event is queued on this connection, the deadline passes or a signal
    /// arrives; true when there is an event to read (XNextEvent then returns at once).
    bool wait_for_event(Deadline deadline) const;

    // Screenshots.

    Screenshot capture_root() const;
    Screenshot capture(Rect area) const;

private:
    struct DisplayCloser {
        void operator()(XDisplay* display) const;
    };

    explicit XClient(XDisplay* display) : m_display(display) {}
    unsigned long atom(const char* name) const;
    std::expected<unsigned char, std::string> keycode(KeySymbol keysym) const;
    std::expected<std::vector<unsigned char>, std::string> keycodes(const KeyCombo& combo) const;
    testing::AssertionResult send_key(KeySymbol keysym, bool press) const;

    std::unique_ptr<XDisplay, DisplayCloser> m_display;
};

}  // namespace inkveil::e2e
