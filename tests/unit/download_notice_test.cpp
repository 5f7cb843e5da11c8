// SPDX-License-Identifier: MIT
#include "shell/core/download_notice.h"

#include <gtest/gtest.h>

namespace casement {
namespace {

struct NoticeCase {
    std::string_view uri;
    std::string_view line;
};

// Control characters become `\x` plus two lowercase hex digits, so `\n` becomes `\x0a` and ESC
// becomes `\x1b`. A URI therefore cannot start a new line or send terminal codes. An empty URI
// gives a line that names nothing.
TEST(DownloadRefusedLine, IsOneLineThatNamesTheUriWithItsControlCharactersEscaped) {
    static constexpr NoticeCase cases[] = {
        {"http://127.0.0.1:8080/", "the download of `http://127.0.0.1:8080/` was refused\n"},
        {"blob:casement://localhost/3f2a",
         "the download of `blob:casement://localhost/3f2a` was refused\n"},
        {"data:,a\nforged line\r\x1b[2J",
         "the download of `data:,a\\x0aforged line\\x0d\\x1b[2J` was refused\n"},
        {"", "a download was refused\n"},
    };
    // Streaming the URI labels each failure, since the cases share one assertion.
    for (const auto& [uri, line] : cases) {
        EXPECT_EQ(download_refused_line(uri), line) << uri;
    }
}

}  // namespace
}  // namespace casement
