// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace casement {

/// `bytes` read as UTF-8 with each invalid sequence replaced by U+FFFD, one replacement per
/// maximal subpart of an ill-formed sequence, as the WHATWG Encoding Standard's UTF-8 decoder
/// does. Valid input comes back unchanged.
std::string repair_utf8(std::string_view bytes);

/// The length of the well-formed UTF-8 sequence at the start of `bytes`; 0 when `bytes` is
/// empty or starts with an ill-formed sequence.
std::size_t utf8_sequence_length(std::string_view bytes);

}  // namespace casement
