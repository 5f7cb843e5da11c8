// SPDX-License-Identifier: MIT
#pragma once

#include <webkit2/webkit2.h>

namespace casement::gtk {

/// Refuses every download of `context` as it starts, before any file is chosen, written, moved
/// or removed, and says so in a line on the error output. The windows' pages have nothing to
/// save, and the engine's default would save into the user's download folder, replacing a
/// file of the same name.
void refuse_downloads(WebKitWebContext* context);

}  // namespace casement::gtk
