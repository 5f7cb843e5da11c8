// SPDX-License-Identifier: MIT
#include "tests/e2e/support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace inkveil::e2e {

std::expected<TempFolder, std::string> TempFolder::create(std::string_view prefix) {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return std::unexpected("no temporary folder: " + error.message());
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the real folder
    // path.
    std::string pattern = (base / prefix).string() + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return std::unexpected("cannot create " + pattern + ": " + std::strerror(errno));
    return TempFolder(std::filesystem::path(pattern));
}

// The moved-from object keeps an empty path, so its destructor removes nothing.
TempFolder::TempFolder(TempFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        // The folder this object owned is removed before it takes over the other one.
        remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TempFolder::~TempFolder() {
    remove();
}

// An empty path, after a move or an earlier removal, makes this do nothing. Removal errors are
// ignored, and the path is cleared either way.
void TempFolder::remove() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    m_path.clear();
}

}  // namespace inkveil::e2e
