// SPDX-License-Identifier: MIT
// Request URLs against the program's own page table: every URL is answered, with status 200,
// a content type and the bytes of a real entry, and at most one well-formed fallback line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "host/page_table.h"
#include "shell/core/page_server.h"
#include "shell/core/router.h"
#include "shell/core/utf8.h"

namespace {

using casement::local_origin;

// The fixed pieces of the fallback line: the start, the path, the middle, the same path again,
// then ".html" and a newline.
constexpr std::string_view line_start = "Asset `";
constexpr std::string_view line_middle = "` not found; fallback to ";
constexpr std::string_view line_end = ".html\n";

// The page path P that a fallback line names, when the line is exactly the one the server
// writes for some P.
std::optional<std::string> fallback_path(std::string_view line) {
    // The path appears twice, so the length left after the fixed pieces must be even and half of
    // it is the path's length. For "Asset `a/b` not found; fallback to a/b.html\n", six bytes
    // remain, giving a length of 3 and the path "a/b". The line is then rebuilt and compared, to
    // reject near misses.
    const auto fixed = line_start.size() + line_middle.size() + line_end.size();
    if (line.size() < fixed || (line.size() - fixed) % 2 != 0) return std::nullopt;
    const auto length = (line.size() - fixed) / 2;
    const auto path = line.substr(line_start.size(), length);
    const std::string expected = std::string(line_start) + std::string(path) +
                                 std::string(line_middle) + std::string(path) +
                                 std::string(line_end);
    if (line != expected) return std::nullopt;
    return std::string(path);
}

// What the server wrote to its error output while answering `url`, and its answer.
struct Served {
    std::expected<casement::PageAnswer, casement::Error> answer;
    std::string error_output;
};

// Captures the server's error output in memory: open_memstream writes into a growing malloc'd
// buffer whose pointer and length are settled by fclose. That is why the stream is closed before
// the buffer is copied and then freed.
Served serve(const casement::PageTable& table, std::string_view url) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* output = open_memstream(&buffer, &length);
    fuzz::require(output != nullptr, "a memory stream opens");
    auto answer = casement::serve_page(table, url, local_origin, output);
    std::fclose(output);
    Served served{std::move(answer), std::string(buffer, length)};
    std::free(buffer);
    return served;
}

// Checks one answer against the table itself, and then any fallback line against the answer.
void check_answer(const casement::PageTable& table, std::string_view url) {
    const auto served = serve(table, url);
    fuzz::require(served.answer.has_value(), "a table with a start page answers every URL");
    const auto& answer = *served.answer;
    fuzz::require(answer.status == 200 && answer.reason == "OK", "every answer is 200 OK");
    fuzz::require(!answer.content_type.empty(), "every answer has a content type");
    fuzz::require(answer.headers.size() == 2 && answer.headers[0].first == "Content-Type" &&
                      answer.headers[0].second == answer.content_type &&
                      answer.headers[1].first == "Access-Control-Allow-Origin" &&
                      answer.headers[1].second == local_origin,
                  "the two headers, in order");
    fuzz::require(casement::header_text(answer) ==
                      "content-type: " + answer.content_type +
                          "\naccess-control-allow-origin: " + std::string(local_origin) + "\n",
                  "the header text");

    // The found key must name a real entry, and its decompressed bytes are what the body is
    // compared with.
    const auto* entry = table.entry(answer.found_key);
    fuzz::require(entry != nullptr && entry->key == answer.found_key, "the found key is a key");
    const auto plain = table.get(answer.found_key);
    fuzz::require(plain.has_value(), "the found entry decompresses");
    // HTML entries go through UTF-8 repair before serving, while every other entry must match its
    // decompressed bytes exactly.
    if (answer.found_key.ends_with(".html")) {
        const auto text = casement::repair_utf8(
            std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
        fuzz::require(std::string(answer.body.begin(), answer.body.end()) == text,
                      "a page is served as repaired text");
    } else {
        fuzz::require(answer.body == *plain, "any other entry is served byte for byte");
    }

    // The query and fragment are dropped before deciding whether the URL lies under the origin.
    // The origin followed by "/x", or the origin alone, is inside, while the origin followed
    // directly by "x" is outside.
    const auto under_origin = url.substr(0, url.find_first_of("?#"));
    const bool outside =
        !under_origin.starts_with(local_origin) ||
        (under_origin.size() > local_origin.size() && under_origin[local_origin.size()] != '/');
    if (outside) {
        fuzz::require(answer.found_key == "/index.html" && served.error_output.empty(),
                      "a URL elsewhere gets the start page without a fallback line");
    }

    if (served.error_output.empty()) return;
    const auto path = fallback_path(served.error_output);
    fuzz::require(path.has_value(), "the error output is exactly one fallback line");
    // A fallback line is valid only if the path it names has no entry of its own.
    fuzz::require(!table.get(casement::form_key(*path)), "the line is written only on a miss");
    fuzz::require(answer.found_key == casement::form_key(*path + ".html") ||
                      answer.found_key == casement::form_key(*path + "/index.html") ||
                      answer.found_key == "/index.html",
                  "after a miss the answer is one of the three fallbacks");
    // The type is derived from the requested path, so a fallback to "/index.html" for "logo.svg"
    // is still typed as SVG.
    fuzz::require(answer.content_type == casement::page_content_type(*path, answer.body),
                  "the content type follows the requested path, not the found key");
}

// Properties every formed key keeps: a leading "/", no trailing "/" except for the root, no empty
// or "." segments, no backslashes, and a second forming that changes nothing.
void check_key(std::string_view path) {
    const auto key = casement::form_key(path);
    fuzz::require(key.starts_with('/'), "a key starts with \"/\"");
    fuzz::require(key == "/" || !key.ends_with('/'), "a key does not end with \"/\"");
    fuzz::require(key.find("//") == std::string::npos && key.find('\\') == std::string::npos,
                  "a key has no empty segments and no backslashes");
    fuzz::require(key.find("/./") == std::string::npos && !key.ends_with("/."),
                  "a key has no \".\" segments");
    fuzz::require(casement::form_key(key) == key, "forming a key twice changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The page table is built once per process and shared by every run.
    static const auto table = inkveil::create_page_table();
    const auto text = fuzz::as_text(data, size);
    check_answer(*table, text);
    // Prefixing the origin turns the raw text into a path under it, which exercises lookups and
    // fallbacks rather than only the start page.
    check_answer(*table, std::string(local_origin) + "/" + std::string(text));
    check_key(text);
    return 0;
}
