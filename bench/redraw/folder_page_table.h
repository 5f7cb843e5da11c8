// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/core/page_table.h"

namespace inkveil::bench {

/// A page table made at run time from the files of `folder`, each read and compressed into a
/// Brotli stream once, under its path in the folder ("/index.html"). The table's lookup is a
/// plain function, so one process holds one such table; loading again replaces it.
std::expected<std::shared_ptr<const casement::PageTable>, std::string> load_folder_page_table(
    const std::filesystem::path& folder);

}  // namespace inkveil::bench
