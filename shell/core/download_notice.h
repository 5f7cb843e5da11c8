// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace casement {

/// The line, with its line end, that tells on the error output that the download of `uri` was
/// refused. The URI comes from a page: its control characters are escaped, so that it cannot
/// end the line or steer a terminal.
std::string download_refused_line(std::string_view uri);

}  // namespace casement
