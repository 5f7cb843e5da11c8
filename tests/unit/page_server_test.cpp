// SPDX-License-Identifier: MIT
#include "shell/core/page_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "entry_store.h"
#include "param_name.h"

using namespace casement;
using namespace std::string_literals;

namespace {

// Only URLs under this exact origin are looked up by path. Another scheme, or a host that merely
// starts with localhost, gets the start page, as the Root cases show.
constexpr std::string_view k_origin = "casement://localhost";
const std::string k_index =
    "<!DOCTYPE html>\n<html><body><div id=\"canvasDiv\"></div></body></html>\n";
// The s suffix makes a std::string that keeps the embedded zero bytes. A plain literal would stop
// at the first one. The served type comes from these bytes, because the .png extension alone maps
// to text/html.
const std::string k_png = "\x89PNG\x0D\x0A\x1A\x0A\x00\x00\x00\x0DIHDR\x00\x00\x00\x20"s;

const EntryStore& site() {
    // The entry store is built once, on first use. The BOM literal is split in two because a hex
    // escape takes every hex digit that follows, and "b" is one. The raw second list holds
    // /corrupt.js as a stream that fails to decode, and it is served as if missing.
    static const EntryStore entries(
        {{"/index.html", k_index},
         {"/indexant.html", "<!doctype html>\n<html lang=\"en\"><p>greeting</p></html>\n"},
         {"/docs/index.html", "<html><p>docs</p></html>"},
         {"/src/js/main.js", "var clickX = new Array();\n"},
         {"/src/css/main.css", "html, body { margin: 0; }\n"},
         {"/src/img/face-monkey.png", k_png},
         {"/assets/javascript.svg",
          "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
         {"/broken.html", "<p>caf\xE9</p>"},
         {"/bom.css",
          "\xEF\xBB\xBF"
          "body {}"},
         {"/notes.css.html", "just words"},
         {"/empty.js", ""}},
        {{"/corrupt.js", {0x1B, 0xFF, 0xFF, 0xFF, 0x00, 0x12}}});
    return entries;
}

const CompressedEntry* site_lookup(std::string_view key) noexcept {
    return site().find(key);
}

const EntryStore& site_without_index() {
    // The store has no /index.html, so a missing path has no start page to fall back to.
    static const EntryStore entries(
        std::vector<EntryStore::File>{{"/src/js/main.js", "var clickX = new Array();\n"}});
    return entries;
}

const CompressedEntry* site_without_index_lookup(std::string_view key) noexcept {
    return site_without_index().find(key);
}

struct Served {
    std::expected<PageAnswer, Error> answer;
    std::string error_output;
};

// Serves `url` with the error output going to a memory stream.
Served serve(const PageTable& table, std::string_view url) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream makes buffer and size valid only once the stream is flushed or closed. The
    // copy is therefore taken after fclose, and the buffer is freed when owned goes out of scope.
    std::FILE* stream = ::open_memstream(&buffer, &size);
    auto answer = serve_page(table, url, k_origin, stream);
    std::fclose(stream);
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    return {std::move(answer), std::string(buffer, size)};
}

// The path is passed without its leading slash, as the tests show, and after escaping, as written
// to the error output.
std::string line_for(std::string_view path) {
    return "Asset `" + std::string(path) + "` not found; fallback to " + std::string(path) +
           ".html\n";
}

struct RequestCase {
    const char* name;
    std::string url;
    std::string key;
    std::string_view type;
    std::string body_prefix;
    std::string error_output;

    // Without PrintTo, a failing case would be printed as raw bytes instead of by its name.
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class Requests : public ::testing::TestWithParam<RequestCase> {};

std::string local(std::string_view path) {
    return std::string(k_origin) + std::string(path);
}

const std::string k_fffd = "\xEF\xBF\xBD";

}  // namespace

TEST_P(Requests, FindTheirKeyAndContentType) {
    const auto& c = GetParam();
    const PageTable table(site_lookup);
    const auto served = serve(table, c.url);
    ASSERT_TRUE(served.answer.has_value()) << served.answer.error().message;
    const auto& answer = *served.answer;
    EXPECT_EQ(answer.found_key, c.key);
    EXPECT_EQ(answer.content_type, c.type);
    const std::string body(answer.body.begin(), answer.body.end());
    EXPECT_TRUE(body.starts_with(c.body_prefix)) << body;
    EXPECT_EQ(served.error_output, c.error_output);
}

// Every case here reaches the start page without writing a line. That holds for an empty path, a
// path of "/", a query, a fragment, and any URL outside the origin.
INSTANTIATE_TEST_SUITE_P(
    Root, Requests,
    ::testing::Values(
        RequestCase{"Root", local("/"), "/index.html", "text/html", "<!DOCTYPE html>", ""},
        RequestCase{"RootQueryFragment", local("/?lang=en#top"), "/index.html", "text/html",
                    "<!DOCTYPE html>", ""},
        RequestCase{"BareOrigin", local(""), "/index.html", "text/html", "<!DOCTYPE html>", ""},
        RequestCase{"BareOriginQuery", local("?x=1"), "/index.html", "text/html", "<!DOCTYPE html>",
                    ""},
        RequestCase{"ForeignUrl", "other://host/src/js/main.js", "/index.html", "text/html",
                    "<!DOCTYPE html>", ""},
        RequestCase{"LookalikeOrigin", "casement://localhostx/src/js/main.js", "/index.html",
                    "text/html", "<!DOCTYPE html>", ""}),
    ParamName{});

// Percent-encoded slashes and backslashes, in either letter case, are decoded before the path is
// split. A trailing slash, doubled slashes and "." segments are then dropped. The byte E9 in
// /broken.html is not valid UTF-8, so it is replaced by U+FFFD (EF BF BD). A byte-order mark does
// not decide the type: /bom.css stays text/css and keeps the mark in its body.
INSTANTIATE_TEST_SUITE_P(
    Keys, Requests,
    ::testing::Values(RequestCase{"Script", local("/src/js/main.js"), "/src/js/main.js",
                                  "text/javascript", "var clickX", ""},
                      RequestCase{"ScriptQueryFragment", local("/src/js/main.js?x#y"),
                                  "/src/js/main.js", "text/javascript", "var clickX", ""},
                      RequestCase{"ScriptTrailingSlash", local("/src/js/main.js/"),
                                  "/src/js/main.js", "text/javascript", "var clickX", ""},
                      RequestCase{"ScriptEncodedSlashes", local("/src%2Fjs%2fmain.js"),
                                  "/src/js/main.js", "text/javascript", "var clickX", ""},
                      RequestCase{"ScriptEncodedBackslashes", local("/src%5Cjs%5cmain.js"),
                                  "/src/js/main.js", "text/javascript", "var clickX", ""},
                      RequestCase{"ScriptDoubledSlashesAndDots", local("//src/./js//main.js"),
                                  "/src/js/main.js", "text/javascript", "var clickX", ""},
                      RequestCase{"StyleSheet", local("/src/css/main.css"), "/src/css/main.css",
                                  "text/css", "html, body", ""},
                      RequestCase{"PngBySniffing", local("/src/img/face-monkey.png"),
                                  "/src/img/face-monkey.png", "image/png", k_png, ""},
                      RequestCase{"SvgWithoutSniffing", local("/assets/javascript.svg"),
                                  "/assets/javascript.svg", "image/svg+xml", "<?xml", ""},
                      RequestCase{"ByteOrderMarkLeavesItToTheExtension", local("/bom.css"),
                                  "/bom.css", "text/css",
                                  "\xEF\xBB\xBF"
                                  "body",
                                  ""},
                      RequestCase{"EmptyFile", local("/empty.js"), "/empty.js", "text/javascript",
                                  "", ""},
                      RequestCase{"HtmlIsRepairedAsUtf8", local("/broken.html"), "/broken.html",
                                  "text/html", "<p>caf" + k_fffd + "</p>", ""}),
    ParamName{});

// Each missing path writes exactly one line, however many keys are tried afterwards. /docs/ ends
// at /docs/index.html, while /src and /favicon.ico end at the start page. ".." is never resolved,
// so /src/../index.html is a miss. Control bytes, DEL and the C1 byte pair are written as
// lowercase \x escapes. Other non-ASCII text is written unchanged. Each invalid UTF-8 byte, here
// %FF and a lone %C3, becomes U+FFFD. Malformed percent sequences stay literal.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, Requests,
    ::testing::Values(
        RequestCase{"DemoPageWithoutExtension", local("/indexant"), "/indexant.html", "text/html",
                    "<!doctype html>", line_for("indexant")},
        RequestCase{"FaviconGetsTheStartPage", local("/favicon.ico"), "/index.html", "text/html",
                    "<!DOCTYPE html>", line_for("favicon.ico")},
        RequestCase{"FolderWithoutIndex", local("/src"), "/index.html", "text/html",
                    "<!DOCTYPE html>", line_for("src")},
        RequestCase{"FolderWithIndex", local("/docs/"), "/docs/index.html", "text/html",
                    "<html><p>docs", line_for("docs")},
        RequestCase{"KeysAreCaseSensitive", local("/INDEX.HTML"), "/index.html", "text/html",
                    "<!DOCTYPE html>", line_for("INDEX.HTML")},
        // The type follows the requested path, not the key found after ".html" was added.
        RequestCase{"TypeFromRequestedPath", local("/notes.css"), "/notes.css.html", "text/css",
                    "just words", line_for("notes.css")},
        RequestCase{"CorruptStreamCountsAsMissing", local("/corrupt.js"), "/index.html",
                    "text/html", "<!DOCTYPE html>", line_for("corrupt.js")},
        RequestCase{"EncodedNulStaysInThePath", local("/index%00.html"), "/index.html", "text/html",
                    "<!DOCTYPE html>", line_for("index\\x00.html")},
        // A path cannot write lines of its own, nor steer a terminal, on the error output.
        RequestCase{"ControlCharactersAreWrittenEscaped",
                    local("/a%0Athread%20'main'%20failed%0D%1B[2J%7F%C2%9B"), "/index.html",
                    "text/html", "<!DOCTYPE html>",
                    line_for("a\\x0athread 'main' failed\\x0d\\x1b[2J\\x7f\\xc2\\x9b")},
        RequestCase{"OtherTextOutsideAsciiStaysAsItIs", local("/caf%C3%A9%20%E2%80%A8"),
                    "/index.html", "text/html", "<!DOCTYPE html>", line_for("café \u2028")},
        RequestCase{"InvalidUtf8BecomesReplacement", local("/%FF%C3"), "/index.html", "text/html",
                    "<!DOCTYPE html>", line_for(k_fffd + k_fffd)},
        RequestCase{"InvalidPercentSequencesStay", local("/100%zz%4"), "/index.html", "text/html",
                    "<!DOCTYPE html>", line_for("100%zz%4")},
        RequestCase{"DotDotSegmentsAreKept", local("/src/../index.html"), "/index.html",
                    "text/html", "<!DOCTYPE html>", line_for("src/../index.html")},
        RequestCase{"EncodedDotDotSegmentsAreKept", local("/%2E%2E/index.html"), "/index.html",
                    "text/html", "<!DOCTYPE html>", line_for("../index.html")}),
    ParamName{});

// The header list keeps its order. header_text writes each name in lower case, followed by ": ",
// the value and a newline.
TEST(PageServer, AnswersStatus200WithTheTwoHeadersInOrder) {
    const PageTable table(site_lookup);
    const auto served = serve(table, local("/src/js/main.js"));
    ASSERT_TRUE(served.answer.has_value());
    const auto& answer = *served.answer;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reason, "OK");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "text/javascript"},
        {"Access-Control-Allow-Origin", "casement://localhost"}};
    EXPECT_EQ(answer.headers, headers);
    EXPECT_EQ(header_text(answer),
              "content-type: text/javascript\naccess-control-allow-origin: casement://localhost\n");
}

// Without a start page, a missing path writes its one line and then fails with ErrorKind::Io. The
// root fails too, while a key that exists is still served.
TEST(PageServer, WithoutTheStartPageAMissingPathFailsAfterOneLine) {
    const PageTable table(site_without_index_lookup);
    const auto missing = serve(table, local("/nothing"));
    ASSERT_FALSE(missing.answer.has_value());
    EXPECT_EQ(missing.answer.error().kind, ErrorKind::Io);
    EXPECT_EQ(missing.error_output, line_for("nothing"));

    const auto root = serve(table, local("/"));
    EXPECT_FALSE(root.answer.has_value());

    EXPECT_TRUE(serve(table, local("/src/js/main.js")).answer.has_value());
}

TEST(PageServer, WithoutAnErrorOutputTheAnswerIsTheSame) {
    const PageTable table(site_lookup);
    const auto with_output = serve(table, local("/indexant"));
    // A null error stream is accepted. It only suppresses the line and leaves the answer
    // unchanged.
    const auto without_output = serve_page(table, local("/indexant"), k_origin, nullptr);
    EXPECT_EQ(with_output.answer, without_output);
}

TEST(FormKey, SplitsAtBothSlashesDropsEmptyAndDotSegmentsKeepsDotDot) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"src/js/main.js", "/src/js/main.js"},
        {"src//js/./main.js", "/src/js/main.js"},
        {"src\\js\\main.js", "/src/js/main.js"},
        {"/src/js/main.js/", "/src/js/main.js"},
        {"index.html", "/index.html"},
        {"", "/"},
        {".", "/"},
        {"./", "/"},
        {"a/../b", "/a/../b"},
        {"...", "/..."},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(form_key(path), key) << path;
}

TEST(PageContentType, SniffedTypeFirstThenTheExactExtension) {
    // The span views the text's bytes in place. It is only valid while the literal it views
    // exists, which holds for these constants.
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    constexpr std::string_view plain = "plain words";
    constexpr std::string_view html = "<html><p>";
    // Extensions match exactly and case-sensitively, so .JS and .SVG fall to text/html. Only the
    // part after the last dot counts, so .tar.gz is looked up as gz. An unknown or empty extension
    // gives text/html. HTML content overrides .ico but not .svg. A byte-order mark in front of
    // plain text leaves .js as text/javascript.
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"a.js", plain, "text/javascript"},
        {"a.mjs", plain, "text/javascript"},
        {"a.JS", plain, "text/html"},
        {"a.css", plain, "text/css"},
        {"a.less", plain, "text/css"},
        {"a.sass", plain, "text/css"},
        {"a.styl", plain, "text/css"},
        {"a.csv", plain, "text/csv"},
        {"a.html", plain, "text/html"},
        {"a.htm", plain, "text/html"},
        {"a.ico", plain, "image/vnd.microsoft.icon"},
        {"a.ico", html, "text/html"},
        {"a.json", plain, "application/json"},
        {"a.jsonld", plain, "application/ld+json"},
        {"a.bin", plain, "application/octet-stream"},
        {"a.rtf", plain, "application/rtf"},
        {"a.svg", html, "image/svg+xml"},
        {"a.SVG", html, "text/html"},
        {"a.mp4", plain, "video/mp4"},
        {"a.png", plain, "text/html"},
        {"a.tar.gz", plain, "text/html"},
        {"a.", plain, "text/html"},
        // Without a dot the whole path is the extension.
        {"js", plain, "text/javascript"},
        {"a.js", "\xEF\xBB\xBFplain", "text/javascript"},
    };
    for (const auto& [path, content, type] : cases) {
        EXPECT_EQ(page_content_type(path, bytes(content)), type) << path << " " << content;
    }
}
