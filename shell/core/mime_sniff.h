// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace casement {

/// The media type that the leading bytes of `content` announce, by the signatures of the
/// WHATWG MIME Sniffing Standard's "identifying a resource with an unknown MIME type" (with
/// the sniff-scriptable flag set): HTML, XML, PDF, PostScript, the text byte order marks
/// (as "text/plain"), images, audio and video, archives. Nothing for content that matches no
/// signature, such as scripts, style sheets and other plain text.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> content);

}  // namespace casement
