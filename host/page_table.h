// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "shell/core/page_table.h"

namespace inkveil {

/// The table of the program's page files, compiled in; shared for the whole run.
std::shared_ptr<const casement::PageTable> create_page_table();

}  // namespace inkveil
