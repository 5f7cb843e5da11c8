// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace casement {

/// `text` between double quotes, escaped the way a JSON string is (quotes, backslashes and
/// control characters: C0, DEL and the C1 range, as `escape_control_characters` takes them),
/// except that a byte that is not part of well-formed UTF-8 is written as `\xNN`: every byte
/// stays visible and nothing can fail.
std::string debug_quoted(std::string_view text);

/// `text` with every control character (C0, DEL and the C1 range) written as the `\xNN` of its
/// bytes, so that it cannot end a line or steer a terminal; all else stays as it is.
std::string escape_control_characters(std::string_view text);

}  // namespace casement
