// SPDX-License-Identifier: MIT
#include "shell/core/page_table.h"

#include <gtest/gtest.h>

#include <random>

#include "entry_store.h"

using namespace casement;

namespace {

// Random bytes barely compress, and many of them force the output buffer to grow.
std::string incompressible(std::size_t size) {
    // The fixed seed makes every call with the same size return the same bytes, so a test can
    // rebuild the expected value by calling this again.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// Appends whole copies of one line until the text reaches at least `size` bytes, so the result can
// overshoot by up to one line; like `incompressible`, equal sizes give equal strings.
std::string repetitive(std::size_t size) {
    std::string text;
    while (text.size() < size) text += "function redraw() { context.stroke(); }\n";
    return text;
}

const EntryStore& store() {
    // Built once on first use. Entries in the first list are given as plain text; those in the
    // second are given as ready-made byte streams, which the tests below expect `get` to refuse.
    static const EntryStore entries({{"/index.html", "<!DOCTYPE html>"},
                                     {"/empty.js", ""},
                                     {"/noise.bin", incompressible(70'000)},
                                     {"/big.js", repetitive(200'000)}},
                                    {{"/corrupt.js", {0x1B, 0xFF, 0xFF, 0xFF, 0x00, 0x12}},
                                     {"/truncated.js",
                                      [] {
                                          // Cutting the compressed form of 5,000 bytes of text to
                                          // half its length leaves a stream that stops before its
                                          // end.
                                          auto stream = brotli_compress(repetitive(5'000));
                                          stream.resize(stream.size() / 2);
                                          return stream;
                                      }()},
                                     {"/trailing.js", [] {
                                          auto stream = brotli_compress("var x;");
                                          // A complete stream followed by one extra byte.
                                          stream.push_back(0x00);
                                          return stream;
                                      }()}});
    return entries;
}

// Passed to `PageTable` as its lookup, so every table in these tests reads the one shared store.
const CompressedEntry* lookup(std::string_view key) noexcept {
    return store().find(key);
}

std::string text_of(const std::optional<std::vector<std::uint8_t>>& bytes) {
    // The "<nothing>" marker keeps a missing result apart from an empty one: `/empty.js` must give
    // "" and not "<nothing>".
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<nothing>";
}

}  // namespace

TEST(PageTable, GetGivesTheFileBackByteForByte) {
    const PageTable table(lookup);
    EXPECT_EQ(text_of(table.get("/index.html")), "<!DOCTYPE html>");
    EXPECT_EQ(text_of(table.get("/empty.js")), "");
    EXPECT_EQ(text_of(table.get("/noise.bin")), incompressible(70'000));
    EXPECT_EQ(text_of(table.get("/big.js")), repetitive(200'000));
}

// The page server looks up views into the request's path, which go on past the key's end.
TEST(PageTable, AKeyCutOutOfALongerTextFindsItsEntry) {
    const PageTable table(lookup);
    const std::string_view path = "/index.html.bak";
    const auto key = path.substr(0, std::string_view("/index.html").size());
    // `key` is a view whose data runs on into ".bak", so the lookup must use the view's length and
    // not read on to the end of the text.
    ASSERT_NE(table.entry(key), nullptr);
    EXPECT_EQ(table.entry(key)->key, "/index.html");
    EXPECT_EQ(text_of(table.get(key)), "<!DOCTYPE html>");
    // The whole path is not a key, even though it begins with one.
    EXPECT_EQ(table.get(path), std::nullopt);
}

TEST(PageTable, MissingKeysAndBrokenStreamsGiveNothing) {
    const PageTable table(lookup);
    EXPECT_EQ(table.get("/missing.js"), std::nullopt);
    // Keys are matched with their exact case.
    EXPECT_EQ(table.get("/INDEX.HTML"), std::nullopt);
    EXPECT_EQ(table.get("/corrupt.js"), std::nullopt);
    EXPECT_EQ(table.get("/truncated.js"), std::nullopt);
    EXPECT_EQ(table.get("/trailing.js"), std::nullopt);
}

TEST(PageTable, EachGetDecompressesIntoAFreshBuffer) {
    const PageTable table(lookup);
    auto first = table.get("/index.html");
    ASSERT_TRUE(first.has_value());
    // Changing the first result must not show up in a later `get` of the same key.
    first->at(0) = 'X';
    EXPECT_EQ(text_of(table.get("/index.html")), "<!DOCTYPE html>");
}
