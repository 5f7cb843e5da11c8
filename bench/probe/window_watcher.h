// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <unordered_map>

namespace inkveil::bench {

/// Something that happened to a top-level window, stamped when the probe read the event.
struct WindowChange {
    enum class Kind { Mapped, Unmapped, Renamed };
    Kind kind;
    Window window;
    double at_ms;
};

/// Follows every top-level window of a display: as soon as the server reports a new one, the
/// watcher asks for its own map, unmap and property events, so a client's window is seen even
/// after the window manager has put it into a frame.
class WindowWatcher {
public:
    /// Asks for creation events on the root and follows the windows that already exist.
    explicit WindowWatcher(Display* display);

    /// The change that `event` stands for, stamped `at_ms`; nothing for other events.
    std::optional<WindowChange> handle(const XEvent& event, double at_ms);

    /// When the window was first seen mapped, if it has been.
    std::optional<double> first_mapped_ms(Window window) const;

private:
    /// Starts following `window`; true when it is already mapped.
    bool follow(Window window);

    Display* m_display;
    Atom m_net_wm_name;
    std::unordered_map<Window, double> m_first_mapped;
};

}  // namespace inkveil::bench
