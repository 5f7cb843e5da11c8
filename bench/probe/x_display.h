// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <expected>
#include <memory>
#include <string>

namespace inkveil::bench {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
/// A connection to an X server, closed when it goes.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

/// Milliseconds on the monotonic clock, the one every figure of the probe is taken from.
double now_ms();

/// Opens the display that $DISPLAY names. X errors are ignored from then on: the probe races
/// with the programs it watches, and a window may be gone before it is looked at.
std::expected<DisplayPtr, std::string> open_display();

/// Waits until events are queued on `display`, `deadline_ms` has passed or a signal arrives;
/// true when there are events to read.
bool wait_for_events(Display* display, double deadline_ms);

/// The window's title: its _NET_WM_NAME, else its WM_NAME; empty when it has neither.
std::string window_name(Display* display, Window window);

/// Whether a window manager and a compositing manager run on the display's default screen.
bool desktop_ready(Display* display);

}  // namespace inkveil::bench
