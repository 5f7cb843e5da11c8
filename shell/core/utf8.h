// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace casement {

/// `bytes` read as UTF-8 with each invalid sequence replaced by U+FFFD, one replacement per
/// maximal subpart of an ill-formed sequence, as the WHATWG Encoding Standard's UTF-8 decoder
/// does. Valid input comes back unchanged.
std::string repair_utf8(std::string_view bytes);

}  // namespace casement
