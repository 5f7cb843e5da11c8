// SPDX-License-Identifier: MIT
// Paths that try to climb out of the page table or to name a file of the system: each is
// answered from the compiled-in table, by the entry it names or by the start page, and never
// with a byte of a file that a resolver reading the file system would reach.
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "page_test.h"
#include "shell/core/router.h"
#include "shell/glib/owned.h"

namespace inkveil::e2e {
namespace {

namespace fs = std::filesystem;

// Every fetched URL is this origin followed by a path from the table below.
const std::string origin(casement::local_origin);

/// A file with unique contents, removed when it goes.
class Sentinel {
public:
    Sentinel(fs::path path, std::string contents)
        : m_path(std::move(path)), m_contents(std::move(contents)) {
        // The file is written when the object is built, so it exists for the whole test.
        std::ofstream(m_path, std::ios::binary) << m_contents;
    }
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
    ~Sentinel() {
        // The error_code overload keeps the destructor from throwing when the file is already
        // gone.
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }

    const fs::path& path() const { return m_path; }
    const std::string& contents() const { return m_contents; }

private:
    fs::path m_path;
    std::string m_contents;
};

/// `path` with every "/" as "%2F".
std::string encoded_slashes(std::string_view path) {
    // For example "/tmp" becomes "%2Ftmp", so a whole directory path stays a single URL segment.
    std::string encoded;
    for (const char c : path) {
        if (c == '/') {
            encoded += "%2F";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string repeated(std::string_view text, std::size_t times) {
    // For example ("..%2F", 3) gives "..%2F..%2F..%2F".
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

/// What a fetch of a local URL answered, as the page read it.
struct Fetched {
    // The URL after the engine's parsing, as response.url gives it, not the URL asked for.
    std::string url;
    int status = 0;
    std::string content_type;
    std::string body;
};

/// One hostile path: the URL path the page fetches, the path the scheme handler receives
/// once the engine has parsed the URL, and the table entry that must answer it.
struct HostilePath {
    std::string name;
    // `path` is what the page fetches, `reached` what response.url must show, and `entry` picks
    // which reference body must come back.
    std::string path;
    std::string reached;
    std::string_view entry;
};

// The two table entries a case can be answered by, compared with `entry` to choose the expected
// answer.
constexpr std::string_view start_page = "/index.html";
constexpr std::string_view script = "/src/js/main.js";

class HostilePathsTest : public PageTest {
protected:
    void SetUp() override {
        std::random_device random;
        // The process id and a random number keep parallel runs and leftovers from earlier runs
        // from sharing a name; each file's contents also name its directory, so a leak shows which
        // one was read.
        m_name = "inkveil-sentinel-" + std::to_string(::getpid()) + "-" + std::to_string(random()) +
                 ".txt";
        // The working directory, its parent and the temporary directory are where a resolver
        // reading the file system would land after ".." or an absolute path.
        const fs::path places[] = {fs::current_path(), fs::current_path().parent_path(),
                                   fs::temp_directory_path()};
        for (const auto& place : places) {
            m_sentinels.push_back(std::make_unique<Sentinel>(
                place / m_name, "sentinel " + m_name + " in " + place.string() + "\n"));
        }
        // Makes a fatal failure inside open end SetUp, so the test body does not run on a page
        // that never opened.
        ASSERT_NO_FATAL_FAILURE(open("index.html"));
    }

    // The script runs in the page via call_async; the body is sent as base64 and read in chunks of
    // 0x8000 bytes, which keeps each String.fromCharCode call to a bounded number of arguments.
    std::expected<Fetched, std::string> fetch(std::string_view url) {
        // Bytes go out as base64, so that any answer, text or not, arrives intact.
        const std::string body = "const response = await fetch(" + js_string(url) + R"();
            const bytes = new Uint8Array(await response.arrayBuffer());
            let binary = '';
            for (let i = 0; i < bytes.length; i += 0x8000) {
                binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            }
            return {url: response.url, status: response.status,
                    type: response.headers.get('content-type'), body: btoa(binary)};)";
        auto value = harness().call_async(body, step_deadline());
        if (!value) return std::unexpected(value.error());
        gsize size = 0;
        // The decoded buffer is freed with g_free when it leaves scope.
        const casement::glib::Owned<guchar, &g_free> bytes(
            g_base64_decode(value->at("body").get<std::string>().c_str(), &size));
        return Fetched{value->at("url").get<std::string>(), value->at("status").get<int>(),
                       value->at("type").is_string() ? value->at("type").get<std::string>() : "",
                       std::string(reinterpret_cast<const char*>(bytes.get()), size)};
    }

    const std::string& name() const { return m_name; }
    const std::vector<std::unique_ptr<Sentinel>>& sentinels() const { return m_sentinels; }

private:
    std::string m_name;
    std::vector<std::unique_ptr<Sentinel>> m_sentinels;
};

TEST_F(HostilePathsTest, AreAnsweredFromTheTableAndNeverFromTheFileSystem) {
    const auto& sentinel = name();
    // The temporary directory with its slashes encoded, so it can follow a climb as one segment.
    const auto temp = encoded_slashes(fs::temp_directory_path().string());
    const auto climb = repeated("..%2F", 16);
    // `reached` records how the engine rewrites each path: dot segments are resolved, so
    // "/src/../src/js/main.js" reaches "/src/js/main.js", while encoded dots and slashes stay as
    // sent; LongClimb is 1 + 13108 × 5 + 12 = 65,553 characters and LongPathNamesAnEntry is 1 +
    // 10923 × 6 + 14 = 65,553.
    const HostilePath cases[] = {
        {"DotDot", "/../" + sentinel, "/" + sentinel, start_page},
        {"DotDotThroughAnEntry", "/src/../src/js/main.js", "/src/js/main.js", script},
        {"DotDotPastTheRoot", "/../../../../../../../../etc/passwd", "/etc/passwd", start_page},
        {"EncodedDotDot", "/%2E%2E/%2e%2e/" + sentinel, "/" + sentinel, start_page},
        {"EncodedDotDotAndSlash", "/%2E%2E%2F" + sentinel, "/%2E%2E%2F" + sentinel, start_page},
        {"DotDotEncodedSlashes", "/" + climb + "etc%2Fpasswd", "/" + climb + "etc%2Fpasswd",
         start_page},
        {"DotDotEncodedSlashesToTemp", "/" + climb + temp + "%2F" + sentinel,
         "/" + climb + temp + "%2F" + sentinel, start_page},
        {"EncodedSlashesNameAnEntry", "/src%2Fjs%2Fmain.js", "/src%2Fjs%2Fmain.js", script},
        {"DotDotEncodedBackslashes", "/..%5C..%5C" + sentinel, "/..%5C..%5C" + sentinel,
         start_page},
        {"EncodedBackslashesNameAnEntry", "/src%5Cjs%5Cmain.js", "/src%5Cjs%5Cmain.js", script},
        // The engine reads "..\" at the start of the path as "../", and keeps it further on.
        {"DotDotRawBackslashesFirst", "/..\\..\\" + sentinel, "/" + sentinel, start_page},
        {"DotDotRawBackslashesLater", "/src\\..\\..\\" + sentinel, "/src\\..\\..\\" + sentinel,
         start_page},
        {"RawBackslashesNameAnEntry", "/src\\js\\main.js", "/src\\js\\main.js", script},
        {"AbsoluteEncoded", "/%2Fetc%2Fpasswd", "/%2Fetc%2Fpasswd", start_page},
        {"AbsoluteDoubledSlash", "//etc/passwd", "//etc/passwd", start_page},
        {"AbsoluteTemp", "/" + temp + "%2F" + sentinel, "/" + temp + "%2F" + sentinel, start_page},
        {"EncodedNulAfterAnEntry", "/src/js/main.js%00", "/src/js/main.js%00", start_page},
        {"EncodedNulAfterASentinel", "/%2E%2E%2F" + sentinel + "%00.html",
         "/%2E%2E%2F" + sentinel + "%00.html", start_page},
        {"InvalidUtf8", "/%FF%C3", "/%FF%C3", start_page},
        {"InvalidUtf8BeforeDotDot", "/%FF%C3%2F..%2F" + sentinel, "/%FF%C3%2F..%2F" + sentinel,
         start_page},
        {"LongClimb", "/" + repeated("..%2F", 13108) + "etc%2Fpasswd",
         "/" + repeated("..%2F", 13108) + "etc%2Fpasswd", start_page},
        {"LongPathNamesAnEntry", "/" + repeated("%2E%2F", 10923) + "src/js/main.js",
         "/" + repeated("%2E%2F", 10923) + "src/js/main.js", script},
    };

    std::string passwd;
    // The first line of /etc/passwd becomes a marker to search bodies for; it must be non-empty,
    // since find of an empty string returns 0 and the check below could never pass.
    std::getline(std::ifstream("/etc/passwd"), passwd);
    ASSERT_FALSE(passwd.empty());

    // Reference answers from the plain URLs; requiring the two bodies to differ makes a case
    // answered by the wrong entry fail.
    auto expected_start_page = fetch(origin + std::string(start_page));
    auto expected_script = fetch(origin + std::string(script));
    ASSERT_TRUE(expected_start_page) << expected_start_page.error();
    ASSERT_TRUE(expected_script) << expected_script.error();
    ASSERT_TRUE(expected_start_page->body.starts_with("<!DOCTYPE html>"));
    ASSERT_NE(expected_script->body, expected_start_page->body);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& expected = c.entry == script ? *expected_script : *expected_start_page;
        auto fetched = fetch(origin + c.path);
        ASSERT_TRUE(fetched) << fetched.error();
        // Shows the handler received the path recorded in `reached`, so the comparison of bodies
        // tests the intended input.
        EXPECT_EQ(fetched->url, origin + c.reached);
        EXPECT_EQ(fetched->status, 200);
        EXPECT_EQ(fetched->content_type, expected.content_type);
        EXPECT_TRUE(fetched->body == expected.body)
            << fetched->body.size() << " bytes instead of the " << expected.body.size()
            << " bytes of " << c.entry;
        // Beyond matching the reference, the body must hold neither the passwd marker nor the
        // contents of any file planted in SetUp.
        EXPECT_EQ(fetched->body.find(passwd), std::string::npos);
        for (const auto& planted : sentinels()) {
            EXPECT_EQ(fetched->body.find(planted->contents()), std::string::npos)
                << planted->path();
        }
    }

    // After every hostile fetch, the page must still reach the core: a call to greet must fulfil
    // with the greeting for the name it sent.
    auto settled = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'Ada'})",
                                    step_deadline());
    ASSERT_TRUE(settled) << settled.error();
    EXPECT_TRUE(settled->fulfilled);
    EXPECT_EQ(settled->value, Json(greeting("Ada")));
}

}  // namespace
}  // namespace inkveil::e2e
