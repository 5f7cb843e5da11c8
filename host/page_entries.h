// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "shell/core/page_table.h"

namespace inkveil {

/// The compiled-in page files' lookup, generated from the page folder when the program is
/// built: the entry whose key equals `key` byte for byte, or null. Constant time, allocates
/// nothing.
const casement::CompressedEntry* find_page_entry(std::string_view key) noexcept;

}  // namespace inkveil
