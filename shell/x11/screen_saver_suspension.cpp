// SPDX-License-Identifier: MIT
#include "screen_saver_suspension.h"

#include <X11/extensions/scrnsaver.h>

namespace casement::x11 {

namespace {
// Only the presence of the screen saver extension matters; the event and error bases it reports
// are discarded.
bool has_extension(Display* display) {
    int event_base = 0;
    int error_base = 0;
    return XScreenSaverQueryExtension(display, &event_base, &error_base);
}
}  // namespace

ScreenSaverSuspension::ScreenSaverSuspension(Display* display)
    : m_display(has_extension(display) ? display : nullptr) {
    if (m_display) XScreenSaverSuspend(m_display, True);
}

ScreenSaverSuspension::~ScreenSaverSuspension() {
    if (m_display) XScreenSaverSuspend(m_display, False);
}

}  // namespace casement::x11
