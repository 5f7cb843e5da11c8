// SPDX-License-Identifier: MIT
// Served bytes: the content recogniser reads only what it is given, names only types that it
// knows, and the page server's content type is never empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "fuzz_check.h"
#include "shell/core/mime_sniff.h"
#include "shell/core/page_server.h"

namespace {

// What the recogniser may name: the signatures' types.
constexpr std::string_view known_types[] = {
    "text/html",       "text/xml",
    "application/pdf", "application/postscript",
    "text/plain",      "image/x-icon",
    "image/bmp",       "image/gif",
    "image/webp",      "image/png",
    "image/jpeg",      "audio/aiff",
    "audio/mpeg",      "application/ogg",
    "audio/midi",      "video/avi",
    "audio/wave",      "video/mp4",
    "video/webm",      "application/x-gzip",
    "application/zip", "application/x-rar-compressed",
};

// The five bytes treated as white space (tab, line feed, form feed, carriage return and space)
// that may come before markup.
bool is_whitespace_byte(std::uint8_t byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> content(data, size);
    // The sniff may name no type at all; only a named type is checked against the list.
    const auto sniffed = casement::sniff_content_type(content);
    if (sniffed) {
        fuzz::require(std::ranges::find(known_types, *sniffed) != std::end(known_types),
                      "the recogniser names a type it knows");
        // Markup types need "<" as the first byte that is not white space, so content that is
        // empty or all blanks must never be named HTML or XML.
        if (*sniffed == "text/html" || *sniffed == "text/xml") {
            const auto first = std::ranges::find_if_not(content, is_whitespace_byte);
            fuzz::require(first != content.end() && *first == '<',
                          "markup starts with \"<\" after white space");
        }
    }

    // The paths cover HTML, script, SVG, PNG, a name without an extension, and the empty path,
    // each tried against the same content.
    for (const std::string_view path : {"index.html", "src/js/main.js", "assets/logo.svg",
                                        "src/img/face-monkey.png", "folder", ""}) {
        const auto type = casement::page_content_type(path, content);
        fuzz::require(!type.empty(), "a page always has a content type");
        if (path.ends_with(".svg")) {
            fuzz::require(type == "image/svg+xml", "an SVG path is never sniffed");
        } else if (sniffed && *sniffed != "text/plain") {
            fuzz::require(type == *sniffed, "a sniffed type other than text wins");
        }
    }
    return 0;
}
