// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/page_table.h"
#include "ico_image.h"

namespace fs = std::filesystem;
using testing_support::read_file;

namespace {

// The staged page folder that the table was generated from: key -> file path.
std::map<std::string, fs::path> staged_files() {
    // INKVEIL_STAGED_PAGES is a path handed in by the build, and every regular file below it,
    // however deep, becomes one key.
    const fs::path root = INKVEIL_STAGED_PAGES;
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            // A key is the path relative to the root, with forward slashes and a leading slash,
            // e.g. root/src/css/main.css gives "/src/css/main.css", the same form the other tests
            // use.
            files["/" + entry.path().lexically_relative(root).generic_string()] = entry.path();
        }
    }
    return files;
}

char flip_case(char c) {
    // The cast to unsigned char keeps bytes above 127 from reaching islower and toupper as
    // negative values; bytes that are not letters come back unchanged.
    const auto byte = static_cast<unsigned char>(c);
    return static_cast<char>(std::islower(byte) ? std::toupper(byte) : std::tolower(byte));
}

// Texts close to `key` that must not find anything unless they are keys themselves. Changing
// only the last letter keeps the length and most bytes, so such a text usually hashes to the
// key's own slot and only the comparison can turn it away.
std::vector<std::string> near_keys(const std::string& key) {
    std::vector<std::string> near;
    std::string upper = key;
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
    near.push_back(upper);
    std::string last_flipped = key;
    last_flipped.back() = flip_case(last_flipped.back());
    near.push_back(last_flipped);
    near.push_back(key + "/");
    // A trailing NUL keeps every visible byte equal, so only a comparison that uses the full
    // length tells it apart from the key.
    near.push_back(key + std::string(1, '\0'));
    near.push_back(key.substr(1));
    near.push_back("/" + key);
    // Dropping the extension, e.g. "/index.html" gives "/index"; keys without a dot add nothing
    // here.
    if (auto dot = key.rfind('.'); dot != std::string::npos) near.push_back(key.substr(0, dot));
    // Every proper prefix is a near miss too, from the empty text up to all but the last byte.
    for (std::size_t length = 0; length < key.size(); ++length)
        near.push_back(key.substr(0, length));
    return near;
}

}  // namespace

TEST(HostPageTable, EveryStagedFileIsFoundAndDecompressesToItsBytes) {
    const auto table = inkveil::create_page_table();
    const auto files = staged_files();
    // At least 17 files must be found, so a wrong or empty folder fails here instead of letting
    // the loop check nothing. Each entry must carry its own key and decompress to the file's exact
    // bytes.
    ASSERT_GE(files.size(), 17u);
    for (const auto& [key, path] : files) {
        const casement::CompressedEntry* entry = table->entry(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->key, key);
        const auto plain = table->get(key);
        ASSERT_TRUE(plain.has_value()) << key;
        EXPECT_EQ(*plain, read_file(path.string())) << key;
    }
}

// The page server looks up views into the request's path: the bytes after a view's end are
// no part of its key.
TEST(HostPageTable, AKeyCutOutOfALongerTextFindsItsEntry) {
    const auto table = inkveil::create_page_table();
    for (const auto& [key, path] : staged_files()) {
        const std::string longer = key + ".bak";
        // The view ends where the key ends, but the ".bak" bytes after it are still in memory, so
        // a lookup must use the view's size and not read on to a terminator.
        const casement::CompressedEntry* entry =
            table->entry(std::string_view(longer).substr(0, key.size()));
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->key, key);
    }
}

TEST(HostPageTable, HoldsTheStartPageAndTheStagedDependencies) {
    const auto table = inkveil::create_page_table();
    // These keys are named outright so that dropping the start page or a dependency from the
    // staged folder fails here, while the first test would still pass over whatever files remain.
    for (const char* key : {"/index.html", "/src/css/main.css", "/src/js/modernizr.js",
                            "/src/js/jquery-2.0.0.min.js", "/src/img/face-monkey.png"}) {
        EXPECT_NE(table->entry(key), nullptr) << key;
    }
}

TEST(HostPageTable, TextsThatAreNotKeysFindNothing) {
    const auto table = inkveil::create_page_table();
    std::set<std::string> keys;
    for (const auto& [key, path] : staged_files()) keys.insert(key);

    // Fixed misses: the empty text, the root, a key without its leading slash, a cut extension, an
    // upper-cased key, folder paths with and without a trailing slash, and a lone NUL byte.
    std::vector<std::string> misses = {"",           "/",           "index.html",
                                       "/index.htm", "/INDEX.HTML", "/src",
                                       "/src/",      "/src/js",     std::string(1, '\0')};
    for (const auto& key : keys) {
        for (auto& near : near_keys(key)) misses.push_back(std::move(near));
    }
    for (const auto& miss : misses) {
        // A near text that is itself a staged key is skipped; every other text must miss in both
        // entry and get.
        if (keys.contains(miss)) continue;
        EXPECT_EQ(table->entry(miss), nullptr) << '"' << miss << '"';
        EXPECT_EQ(table->get(miss), std::nullopt) << '"' << miss << '"';
    }
}

TEST(HostPageTable, PicturesAre32By32RgbaPngs) {
    const auto table = inkveil::create_page_table();
    int pictures = 0;
    for (const auto& [key, path] : staged_files()) {
        // Only files under /src/img/ are pictures. Each must decode with decode_png, which accepts
        // only 8-bit RGBA, to 32 by 32 pixels, and exactly 13 must exist, so adding or removing
        // one fails the test.
        if (!key.starts_with("/src/img/")) continue;
        ++pictures;
        const auto plain = table->get(key);
        ASSERT_TRUE(plain.has_value()) << key;
        const auto image = testing_support::decode_png(*plain);
        ASSERT_TRUE(image.has_value()) << key << ": " << image.error();
        EXPECT_EQ(image->width, 32u) << key;
        EXPECT_EQ(image->height, 32u) << key;
    }
    EXPECT_EQ(pictures, 13);
}
