// SPDX-License-Identifier: MIT
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/page_table.h"

/// `plain` as one Brotli stream.
inline std::vector<std::uint8_t> brotli_compress(std::string_view plain) {
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = stream.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                               &size, stream.data())) {
        throw std::runtime_error("Brotli compression failed");
    }
    stream.resize(size);
    return stream;
}

/// The entries behind a hand-written lookup for a test page table. Keep one in a
/// function-local static and have the lookup function call `find`.
class EntryStore {
public:
    struct File {
        std::string key;
        std::string plain;
    };
    struct RawStream {
        std::string key;
        std::vector<std::uint8_t> stream;
    };

    /// `files` are compressed here; `raw` entries are stored as given (broken streams).
    explicit EntryStore(std::vector<File> files, std::vector<RawStream> raw = {}) {
        for (auto& file : files) m_streams.push_back({file.key, brotli_compress(file.plain)});
        for (auto& entry : raw) m_streams.push_back(std::move(entry));
        // The entries point into m_streams, which no longer changes.
        for (const auto& stream : m_streams) m_entries.push_back({stream.key, stream.stream});
    }
    EntryStore(const EntryStore&) = delete;
    EntryStore& operator=(const EntryStore&) = delete;

    const casement::CompressedEntry* find(std::string_view key) const noexcept {
        const auto found = std::ranges::find(m_entries, key, &casement::CompressedEntry::key);
        return found == m_entries.end() ? nullptr : &*found;
    }

private:
    std::vector<RawStream> m_streams;
    std::vector<casement::CompressedEntry> m_entries;
};
