// SPDX-License-Identifier: MIT
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace inkveil::bench {

namespace {

// Thin Xlib helpers for a probe that watches an X desktop: open the connection, wait for events
// against a deadline on the monotonic clock, read window titles and check for a window manager and
// a compositor. open_display comes first, because it installs a handler that swallows every X
// error, so a read on a window that has vanished fails softly instead of ending the process.
// wait_for_events checks Xlib's queue before polling the socket, since events already read into
// that queue leave the socket silent.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

std::string text_property(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Asks for at most 4096 32-bit units from offset 0, so a longer title comes back cut short,
    // with the unread part counted in `remaining`.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format,
                           &count, &remaining, &data) != Success) {
        return {};
    }
    // Owned before the checks below, so the buffer is freed on every return path.
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    if (!data || actual_type != type || format != 8) return {};
    return std::string(reinterpret_cast<const char*>(data), count);
}

}  // namespace

double now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::expected<DisplayPtr, std::string> open_display() {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display)
        return std::unexpected("cannot open the display " + std::string(XDisplayName(nullptr)));
    XSetErrorHandler(&ignore_error);
    return display;
}

bool wait_for_events(Display* display, double deadline_ms) {
    if (XPending(display) > 0) return true;
    const double left = deadline_ms - now_ms();
    if (left <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // Capping the wait at 1e6 ms keeps the int cast from overflowing. Rounding up makes a 0.4 ms
    // remainder wait 1 ms instead of polling with a zero timeout.
    const int timeout = static_cast<int>(std::ceil(std::min(left, 1e6)));
    if (poll(&connection, 1, timeout) <= 0) return false;
    return XPending(display) > 0;
}

std::string window_name(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    auto name = text_property(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8);
    if (name.empty()) name = text_property(display, window, XA_WM_NAME, XA_STRING);
    return name;
}

bool desktop_ready(Display* display) {
    const Window root = DefaultRootWindow(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool has_manager = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type,
                                                &format, &count, &remaining, &data) == Success &&
                             data && count == 1;
    if (data) XFree(data);
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom compositor = XInternAtom(display, selection.c_str(), False);
    return has_manager && XGetSelectionOwner(display, compositor) != None;
}

}  // namespace inkveil::bench
