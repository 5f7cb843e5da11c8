// SPDX-License-Identifier: MIT
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/core/page_table.h"

namespace casement::gtk {

/// The scheme of the shell's own local origin, "casement://localhost".
inline constexpr const char* local_scheme = "casement";

/// Answers every request of `context` for the local origin from `table`, on the main thread.
void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageTable> table);

}  // namespace casement::gtk
