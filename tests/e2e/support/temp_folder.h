// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace inkveil::e2e {

/// A fresh folder under the system's temporary folder, removed with everything in it when the
/// owner goes away. Move-only.
class TempFolder {
public:
    /// Creates "<tmp>/<prefix>XXXXXX".
    static std::expected<TempFolder, std::string> create(std::string_view prefix);

    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit TempFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    void remove();

    std::filesystem::path m_path;
};

}  // namespace inkveil::e2e
