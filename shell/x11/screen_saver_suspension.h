// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

namespace casement::x11 {

/// Keeps the X screen saver from starting while it exists (the server counts suspensions
/// per client, so nesting is safe).
class ScreenSaverSuspension {
public:
    explicit ScreenSaverSuspension(Display* display);
    ~ScreenSaverSuspension();
    ScreenSaverSuspension(const ScreenSaverSuspension&) = delete;
    ScreenSaverSuspension& operator=(const ScreenSaverSuspension&) = delete;

private:
    Display* m_display;
};

}  // namespace casement::x11
