// SPDX-License-Identifier: MIT
#include "shell/core/page_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace casement;

namespace {

std::vector<std::uint8_t> brotli(std::string_view plain) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(
        BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Text that compresses to a small fraction of its size, so decoding has to grow its buffer
// many times over the stored size.
std::string repetitive_text() {
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) text += "line " + std::to_string(i % 97) + "\n";
    return text;
}

// A small table of streams, good and broken, behind an `EntryLookup`.
struct Fixture {
    std::string text = repetitive_text();
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> streams;
    std::map<std::string, CompressedEntry, std::less<>> entries;

    Fixture() {
        auto whole = brotli(text);
        streams["/text"] = whole;
        streams["/empty"] = brotli("");
        streams["/truncated"] = {whole.begin(), whole.end() - 3};
        streams["/trailing"] = whole;
        streams["/trailing"].push_back(0);
        streams["/garbage"] = bytes("not a brotli stream at all");
        streams["/no-bytes"] = {};
        for (const auto& [key, stream] : streams) entries[key] = {key, stream};
    }
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

const CompressedEntry* fixture_lookup(std::string_view key) noexcept {
    const auto& entries = fixture().entries;
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

}  // namespace

TEST(PageTable, DecompressesAnEntryInFullPastItsStoredSize) {
    PageTable table(&fixture_lookup);
    const auto plain = table.get("/text");
    ASSERT_TRUE(plain.has_value());
    EXPECT_LT(fixture().streams.at("/text").size() * 8, fixture().text.size());
    EXPECT_EQ(*plain, bytes(fixture().text));

    const auto empty = table.get("/empty");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(PageTable, EntryGivesTheStoredStreamUntouched) {
    PageTable table(&fixture_lookup);
    const CompressedEntry* entry = table.entry("/text");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, "/text");
    EXPECT_EQ(entry->brotli.data(), fixture().streams.at("/text").data());
    EXPECT_EQ(table.entry("/missing"), nullptr);
}

TEST(PageTable, MissingKeysAndBrokenStreamsAreNotFound) {
    PageTable table(&fixture_lookup);
    for (std::string_view key :
         {"/missing", "", "/truncated", "/trailing", "/garbage", "/no-bytes"}) {
        EXPECT_EQ(table.get(key), std::nullopt) << key;
    }
}
