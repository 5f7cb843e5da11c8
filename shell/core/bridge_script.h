// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace casement {

/// The bridge's script as compiled in: defines `window.__CASEMENT__` in a page, once.
std::string_view bridge_script();

/// A script that defines `window.__CASEMENT_METADATA__`, frozen:
/// `{ windows: [{ label }, ...], currentWindow: { label } }`.
std::string make_metadata_script(const std::vector<std::string>& labels,
                                 std::string_view own_label);

/// What a window's pages run before their own scripts: the window metadata, then the bridge.
std::string make_init_script(const std::vector<std::string>& labels, std::string_view own_label);

}  // namespace casement
