// SPDX-License-Identifier: MIT
#include "download_notice.h"

#include "text_escape.h"

namespace casement {

std::string download_refused_line(std::string_view uri) {
    // An empty URI gives a general line instead of an empty pair of backticks.
    if (uri.empty()) return "a download was refused\n";
    return "the download of `" + escape_control_characters(uri) + "` was refused\n";
}

}  // namespace casement
