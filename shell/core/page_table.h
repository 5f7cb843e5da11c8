// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace casement {

/// One compiled-in page file: its key ("/src/js/main.js") and its bytes as one Brotli stream.
struct CompressedEntry {
    std::string_view key;
    std::span<const std::uint8_t> brotli;
};

/// The generated perfect-hash lookup: the entry whose key equals `key` byte for byte, or null.
using EntryLookup = const CompressedEntry* (*)(std::string_view key) noexcept;

/// Read-only map from page path to file bytes, backed by a generated table.
/// Shared by reference count for the whole run; nothing changes it.
class PageTable {
public:
    explicit PageTable(EntryLookup lookup) : m_lookup(lookup) {}

    /// The stored entry for `key`, without decompressing it.
    const CompressedEntry* entry(std::string_view key) const noexcept { return m_lookup(key); }

    /// The plain bytes of `key` in a new buffer, or nothing when the key is not in the
    /// table or its stream does not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

private:
    EntryLookup m_lookup;
};

}  // namespace casement
