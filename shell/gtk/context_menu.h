// SPDX-License-Identifier: MIT
#pragma once

#include <webkit2/webkit2.h>

#include "shell/glib/signal_guard.h"

namespace casement::gtk {

/// Leaves the items that only save to disk (a linked file, an image, a video, an audio
/// track) out of every context menu of `view`; the rest of the menu stays as the engine
/// builds it. Downloads are refused, so these items could do nothing.
glib::SignalGuard leave_out_download_items(WebKitWebView* view);

}  // namespace casement::gtk
