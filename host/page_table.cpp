// SPDX-License-Identifier: MIT
#include "page_table.h"

#include "page_entries.h"

namespace inkveil {

// Wraps the generated find_page_entry lookup in a shared, immutable page table.
std::shared_ptr<const casement::PageTable> create_page_table() {
    return std::make_shared<const casement::PageTable>(&find_page_entry);
}

}  // namespace inkveil
