// SPDX-License-Identifier: MIT
#include "tests/e2e/support/probe_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace inkveil::e2e {
namespace {

// Turns the three event families the window selects into ProbeEvent; any other event type gives
// nullopt, which next_event skips. Motion events leave detail and keysym at 0.
std::optional<ProbeEvent> translate(XEvent& event) {
    ProbeEvent probe;
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            probe.kind =
                event.type == KeyPress ? ProbeEvent::Kind::KeyDown : ProbeEvent::Kind::KeyUp;
            probe.detail = event.xkey.keycode;
            // Column 0 is the key's unshifted keysym, so the held modifiers in state do not change
            // it.
            probe.keysym = XLookupKeysym(&event.xkey, 0);
            probe.state = event.xkey.state;
            probe.position = {event.xkey.x, event.xkey.y};
            probe.root_position = {event.xkey.x_root, event.xkey.y_root};
            return probe;
        case ButtonPress:
        case ButtonRelease:
            probe.kind = event.type == ButtonPress ? ProbeEvent::Kind::ButtonDown
                                                   : ProbeEvent::Kind::ButtonUp;
            probe.detail = event.xbutton.button;
            probe.state = event.xbutton.state;
            probe.position = {event.xbutton.x, event.xbutton.y};
            probe.root_position = {event.xbutton.x_root, event.xbutton.y_root};
            return probe;
        case MotionNotify:
            probe.kind = ProbeEvent::Kind::Motion;
            probe.state = event.xmotion.state;
            probe.position = {event.xmotion.x, event.xmotion.y};
            probe.root_position = {event.xmotion.x_root, event.xmotion.y_root};
            return probe;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::expected<ProbeWindow, std::string> ProbeWindow::create(const std::string& display_name,
                                                            const ProbeOptions& options) {
    auto connection = XClient::connect(display_name);
    if (!connection) return std::unexpected(connection.error());
    Display* display = connection->display();
    // Packs the colour as 0xRRGGBB, so Rgb{0xcc, 0x22, 0x11} gives 0xcc2211, and passes that
    // number unchanged as the background pixel value.
    const unsigned long background = static_cast<unsigned long>(options.background.red) << 16 |
                                     static_cast<unsigned long>(options.background.green) << 8 |
                                     options.background.blue;
    // The last three arguments are border width 0, border pixel 0 and the background pixel.
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), options.area.x, options.area.y,
                            static_cast<unsigned>(options.area.width),
                            static_cast<unsigned>(options.area.height), 0, 0, background);
    XStoreName(display, window, options.title.c_str());
    // Sets _NET_WM_NAME as format-8 UTF8_STRING data of title.size() bytes, alongside the WM_NAME
    // that XStoreName set.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    // XClassHint takes non-const char pointers, hence writable arrays; they only need to live
    // until XSetClassHint returns.
    char instance[] = "e2e-probe";
    char class_name[] = "E2eProbe";
    XClassHint class_hint{instance, class_name};
    XSetClassHint(display, window, &class_hint);
    // InputHint with input True tells a window manager that the window takes the keyboard focus.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    // The position asked for is where the window goes when no window manager places it.
    XSizeHints size_hints{};
    size_hints.flags = USPosition | USSize;
    size_hints.x = options.area.x;
    size_hints.y = options.area.y;
    size_hints.width = options.area.width;
    size_hints.height = options.area.height;
    XSetWMNormalHints(display, window, &size_hints);
    // ButtonMotionMask reports motion only while a button is held, so plain hovering sends
    // nothing; these masks match the cases translate handles.
    XSelectInput(
        display, window,
        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask);
    // XSync waits until the server has handled every request above, so the window exists, still
    // unmapped, when create returns.
    XSync(display, False);
    return ProbeWindow(std::move(*connection), window);
}

// Like unmap and raise, syncs so the request has reached the server before the test goes on to
// look at the screen.
void ProbeWindow::map() const {
    XMapWindow(m_connection.display(), m_window);
    m_connection.sync();
}

void ProbeWindow::unmap() const {
    XUnmapWindow(m_connection.display(), m_window);
    m_connection.sync();
}

void ProbeWindow::raise() const {
    XRaiseWindow(m_connection.display(), m_window);
    m_connection.sync();
}

// Interns each name, creating the atom when needed, and replaces the property with one format-32
// ATOM array in the given order.
void ProbeWindow::set_atom_list(const char* property,
                                std::span<const char* const> atom_names) const {
    Display* display = m_connection.display();
    std::vector<Atom> atoms;
    for (const char* name : atom_names) atoms.push_back(XInternAtom(display, name, False));
    XChangeProperty(display, m_window, XInternAtom(display, property, False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    m_connection.sync();
}

// The property's type is the atom of its own name. Xlib takes format-32 data as an array of long,
// which is why the values are longs.
void ProbeWindow::set_longs(const char* property, std::span<const long> values) const {
    Display* display = m_connection.display();
    const Atom name = XInternAtom(display, property, False);
    XChangeProperty(display, m_window, name, name, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    m_connection.sync();
}

std::optional<ProbeEvent> ProbeWindow::next_event(ProbeEvent::Kind kind, Deadline deadline) {
    Display* display = m_connection.display();
    for (;;) {
        // Drains the queue before waiting. Events of other kinds are read and dropped, so a later
        // call cannot see them.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (auto probe = translate(event); probe && probe->kind == kind) return probe;
        }
        // Gives up only when the wait reports no event and the deadline has passed; otherwise the
        // queue is checked again, so an event that came in just before the deadline is still
        // returned.
        if (!m_connection.wait_for_event(deadline) && deadline.expired()) return std::nullopt;
    }
}

}  // namespace inkveil::e2e
