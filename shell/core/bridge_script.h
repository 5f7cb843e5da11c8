// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame_key.h"

namespace casement {

/// The bridge's script as compiled in: defines `window.__CASEMENT__` in a page, once. Its
/// frame key is still a placeholder.
std::string_view bridge_script();

/// The bridge's script for a window whose top frame posts with `frame_key`.
std::string bridge_script_for(const FrameKey& frame_key);

/// A script that defines `window.__CASEMENT_METADATA__`, frozen:
/// `{ windows: [{ label }, ...], currentWindow: { label } }`.
std::string make_metadata_script(const std::vector<std::string>& labels,
                                 std::string_view own_label);

/// What a window's pages run before their own scripts: the window metadata, then the bridge
/// with the window's frame key.
std::string make_init_script(const std::vector<std::string>& labels, std::string_view own_label,
                             const FrameKey& frame_key);

}  // namespace casement
