// SPDX-License-Identifier: MIT
#include "folder_page_table.h"

#include <brotli/encode.h>

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace inkveil::bench {

namespace {

// Builds a page table at run time by reading every regular file under a folder, compressing it
// with Brotli and storing it under a key made of "/" and its relative path in forward slashes.
// Keys and compressed bytes live in file-scope maps. Each CompressedEntry refers into its
// StoredFile, so a file is placed in its map before its entry is made from it, and the entries are
// cleared before the files. The table only holds find_stored_entry, a plain function over those
// maps, so every table made here reads the latest load. The first file that cannot be read or
// compressed ends the load, keeping the files stored until then.
struct StoredFile {
    std::string key;
    std::vector<std::uint8_t> brotli;
};

/// The loaded files; their entries point into them, and std::map keeps both stable.
std::map<std::string, StoredFile, std::less<>> stored_files;
std::map<std::string, casement::CompressedEntry, std::less<>> stored_entries;

const casement::CompressedEntry* find_stored_entry(std::string_view key) noexcept {
    const auto found = stored_entries.find(key);
    return found == stored_entries.end() ? nullptr : &found->second;
}

std::expected<std::vector<std::uint8_t>, std::string> compress(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot read " + path.string());
    const std::vector<std::uint8_t> plain{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = packed.size();
    // A middling quality: the files are packed at every start, and their size matters little.
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               plain.data(), &size, packed.data())) {
        return std::unexpected("cannot compress " + path.string());
    }
    packed.resize(size);
    return packed;
}

}  // namespace

std::expected<std::shared_ptr<const casement::PageTable>, std::string> load_folder_page_table(
    const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator files(folder, error);
    if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());
    stored_entries.clear();
    stored_files.clear();
    for (const auto& entry : files) {
        if (!entry.is_regular_file()) continue;
        auto packed = compress(entry.path());
        if (!packed) return std::unexpected(packed.error());
        const std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
        auto& file = stored_files[key];
        file = StoredFile{key, std::move(*packed)};
        stored_entries[key] = casement::CompressedEntry{file.key, file.brotli};
    }
    return std::make_shared<const casement::PageTable>(&find_stored_entry);
}

}  // namespace inkveil::bench
