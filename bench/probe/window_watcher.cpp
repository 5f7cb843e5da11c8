// SPDX-License-Identifier: MIT
#include "window_watcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace inkveil::bench {

WindowWatcher::WindowWatcher(e2e::XDisplay* display)
    : m_display(display), m_net_wm_name(XInternAtom(display, "_NET_WM_NAME", False)) {
    const Window root = DefaultRootWindow(display);
    // Selecting substructure events on the root brings a CreateNotify for each new top-level
    // window.
    XSelectInput(display, root, SubstructureNotifyMask);
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    // Windows that exist already are followed here, but no first-mapped time is recorded for them.
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) && children) {
        for (unsigned i = 0; i < count; ++i) follow(children[i]);
        XFree(children);
    }
    // Makes sure every selection has reached the server before the constructor returns, so no
    // later event is lost.
    XSync(display, False);
}

std::optional<WindowChange> WindowWatcher::read_queued(
    Clock::time_point at, const std::function<bool(const WindowChange&)>& seen) {
    // XPending never blocks; the loop ends when the queue is empty.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // m_first_mapped is updated for every event that is handled, including those `seen` turns
        // down.
        if (auto change = handle(event, at); change && seen(*change)) return change;
    }
    return std::nullopt;
}

std::optional<WindowChange> WindowWatcher::handle(const XEvent& event, Clock::time_point at) {
    switch (event.type) {
        case CreateNotify: {
            const Window window = event.xcreatewindow.window;
            // Only direct children of the root are followed.
            if (event.xcreatewindow.parent != DefaultRootWindow(m_display)) return std::nullopt;
            // The client may have mapped the window before our selection reached the server.
            if (!follow(window)) return std::nullopt;
            // try_emplace keeps the earliest time, so a later MapNotify for the same window does
            // not replace it.
            m_first_mapped.try_emplace(window, at);
            return WindowChange{WindowChange::Kind::Mapped, window, at};
        }
        case MapNotify: {
            // Only the window's own event: the root's copy would count a frameless window twice.
            if (event.xmap.event != event.xmap.window) return std::nullopt;
            m_first_mapped.try_emplace(event.xmap.window, at);
            return WindowChange{WindowChange::Kind::Mapped, event.xmap.window, at};
        }
        case UnmapNotify: {
            // A withdrawing client also sends a synthetic copy to the root; the real one counts.
            if (event.xunmap.send_event || event.xunmap.event != event.xunmap.window) {
                return std::nullopt;
            }
            return WindowChange{WindowChange::Kind::Unmapped, event.xunmap.window, at};
        }
        case PropertyNotify: {
            const Atom atom = event.xproperty.atom;
            // A title can change through either WM_NAME or _NET_WM_NAME; the change carries no
            // title, so the caller reads it itself.
            if (atom != XA_WM_NAME && atom != m_net_wm_name) return std::nullopt;
            return WindowChange{WindowChange::Kind::Renamed, event.xproperty.window, at};
        }
        default:
            return std::nullopt;
    }
}

std::optional<Clock::time_point> WindowWatcher::first_mapped(WindowId window) const {
    if (auto found = m_first_mapped.find(window); found != m_first_mapped.end())
        return found->second;
    return std::nullopt;
}

bool WindowWatcher::follow(WindowId window) {
    // Input is selected before the map state is read, so a map that happens later comes as an
    // event, and one that happened earlier shows in map_state.
    XSelectInput(m_display, window, StructureNotifyMask | PropertyChangeMask);
    XWindowAttributes attributes{};
    // Fails when the window is already gone.
    if (!XGetWindowAttributes(m_display, window, &attributes)) return false;
    // IsUnviewable, which is mapped under an unmapped ancestor, also counts as mapped.
    return attributes.map_state != IsUnmapped;
}

}  // namespace inkveil::bench
