// SPDX-License-Identifier: MIT
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

#include "shell/core/error.h"
#include "shell/core/page_table.h"
#include "shell/glib/ref.h"

namespace casement::gtk {

/// The folder where the web view keeps its data and cache: the user's data folder joined with
/// the application's identifier. Created with missing parents, used unchanged when present.
std::expected<std::string, Error> prepare_profile_folder(const std::string& identifier);

/// The web context of all windows: its profile folder, the user's language and the local
/// origin served from `table`. It refuses every download.
glib::Ref<WebKitWebContext> create_web_context(const std::string& profile_folder,
                                               std::shared_ptr<const PageTable> table);

}  // namespace casement::gtk
