// SPDX-License-Identifier: MIT
#include "page_server.h"

#include <algorithm>
#include <optional>

#include "mime_sniff.h"
#include "text_escape.h"
#include "utf8.h"

namespace casement {

namespace {

std::optional<std::uint8_t> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two following characters: "a%20b" decodes to "a b", while "%zz" or a
        // trailing "%4" are kept literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                bytes += static_cast<char>((*high << 4) | *low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

// Steps 1 to 5 of answering a request: the page path P, without its leading "/".
std::string page_path(std::string_view url, std::string_view origin) {
    // Query and fragment go first. A URL outside the origin, or one that continues it without a
    // '/', leaves the path empty and so serves index.html.
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    if (url.starts_with(origin)) {
        const auto rest = url.substr(origin.size());
        if (rest.empty() || rest.starts_with('/')) path = rest;
    }
    // One trailing slash is dropped: "/docs/" becomes "/docs", and a bare "/" becomes empty.
    if (path.ends_with('/')) path.remove_suffix(1);
    auto decoded = repair_utf8(percent_decode(path));
    if (decoded.empty()) return "index.html";
    // Drops the leading '/' that a non-empty path starts with, so "/docs" gives "docs".
    decoded.erase(0, 1);
    return decoded;
}

std::string_view extension_content_type(std::string_view path) {
    const auto dot = path.rfind('.');
    // Without a dot the whole path is the extension; any unlisted or missing extension falls back
    // to text/html.
    const auto extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    struct Row {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Row rows[] = {
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"mp4", "video/mp4"},
    };
    for (const auto& row : rows) {
        if (row.extension == extension) return row.type;
    }
    return "text/html";
}

void write_fallback_line(std::FILE* output, std::string_view path) {
    if (output == nullptr) return;
    // The path comes from the page: it must not write lines of its own.
    const auto shown = escape_control_characters(path);
    std::string line = "Asset `";
    line.append(shown);
    line += "` not found; fallback to ";
    line.append(shown);
    line += ".html\n";
    // One write, so concurrent writers cannot split the line; a failed write changes nothing.
    std::fwrite(line.data(), 1, line.size(), output);
    std::fflush(output);
}

}  // namespace

// Splits on both '/' and '\\' and drops empty and "." segments: "./a//b\\c" gives "/a/b/c"; ".."
// is kept as a segment, and an empty path gives "/".
std::string form_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The `<=` lets the segment after the last separator be taken; start then passes the size and
    // the loop ends.
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const auto segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key.append(segment);
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::string_view page_content_type(std::string_view path, std::span<const std::uint8_t> body) {
    // SVG skips sniffing, since its "<?xml" opening would otherwise sniff as text/xml; a sniffed
    // text/plain (a byte order mark) is also ignored, so a .css file with a BOM stays text/css.
    if (!path.ends_with(".svg")) {
        if (const auto sniffed = sniff_content_type(body); sniffed && *sniffed != "text/plain") {
            return *sniffed;
        }
    }
    return extension_content_type(path);
}

std::expected<PageAnswer, Error> serve_page(const PageTable& table, std::string_view url,
                                            std::string_view origin, std::FILE* error_output) {
    const auto path = page_path(url, origin);
    std::string key = form_key(path);
    auto bytes = table.get(key);
    // Lookup order: the exact key, then path + ".html", then path + "/index.html", then
    // "/index.html". The fallback line is written whenever the exact key misses, even if a later
    // key hits.
    if (!bytes) {
        write_fallback_line(error_output, path);
        key = form_key(path + ".html");
        bytes = table.get(key);
    }
    if (!bytes) {
        key = form_key(path + "/index.html");
        bytes = table.get(key);
    }
    if (!bytes) {
        key = "/index.html";
        bytes = table.get(key);
    }
    if (!bytes) {
        return std::unexpected(
            Error{ErrorKind::Io, "no page file for `" + path + "`, and the start page is missing"});
    }

    PageAnswer answer;
    // Only HTML keys get their UTF-8 repaired. The content type comes from the requested path, not
    // the key, so "docs" served from "/docs/index.html" finds no extension and is typed text/html.
    if (key.ends_with(".html")) {
        const auto text = repair_utf8(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        answer.body.assign(text.begin(), text.end());
    } else {
        answer.body = std::move(*bytes);
    }
    answer.content_type = page_content_type(path, answer.body);
    answer.headers = {{"Content-Type", answer.content_type},
                      {"Access-Control-Allow-Origin", std::string(origin)}};
    answer.found_key = std::move(key);
    return answer;
}

std::string header_text(const PageAnswer& answer) {
    std::string text;
    for (const auto& [name, value] : answer.headers) {
        std::string lower = name;
        // Header names are lowercased in ASCII only; values are kept as they are, and each pair
        // becomes one "name: value" line ending in "\n".
        std::ranges::transform(lower, lower.begin(), [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        });
        text += lower + ": " + value + "\n";
    }
    return text;
}

}  // namespace casement
