// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "page_table.h"

namespace casement {

/// The answer to one request of the web view for the shell's local origin.
struct PageAnswer {
    int status = 200;
    std::string reason = "OK";
    /// The same type as the "Content-Type" header, for engines that read it separately.
    std::string content_type;
    /// In order: "Content-Type", then "Access-Control-Allow-Origin" with the origin.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    /// The page-table key whose bytes the body holds.
    std::string found_key;

    friend bool operator==(const PageAnswer&, const PageAnswer&) = default;
};

/// The page-table key for `path`: split at every "/" and "\", empty and "." segments
/// dropped, ".." kept, then "/" followed by the segments joined with "/".
std::string form_key(std::string_view path);

/// The content type for page path `path` (no leading "/") served with `body`: the content
/// recogniser's type unless the path ends with ".svg" or the recogniser names nothing or
/// "text/plain"; otherwise the type of the path's extension, "text/html" for any unknown one.
std::string_view page_content_type(std::string_view path, std::span<const std::uint8_t> body);

/// Answers a request for `url` from `table`. Query and fragment are ignored; the path under
/// `origin` (a URL elsewhere counts as the empty path) is percent-decoded and read as UTF-8,
/// then looked up as it stands, with ".html" appended, as a folder's "index.html", and last
/// as "/index.html". Before the second look-up one line goes to `error_output` (none when
/// null): "Asset `P` not found; fallback to P.html". The error is for a table in which no
/// look-up finds anything; any other path gets status 200.
std::expected<PageAnswer, Error> serve_page(const PageTable& table, std::string_view url,
                                            std::string_view origin, std::FILE* error_output);

/// The answer's headers as one text, one "name: value" line each, names in lower case.
std::string header_text(const PageAnswer& answer);

}  // namespace casement
