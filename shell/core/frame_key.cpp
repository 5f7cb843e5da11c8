// SPDX-License-Identifier: MIT
#include "frame_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "fault.h"

namespace casement {

namespace {

// Each random byte becomes two hex digits, so drawn fills 16 bytes and from_text demands exactly
// 32 characters.
constexpr std::size_t key_digits = 32;
constexpr std::string_view hex_digits = "0123456789abcdef";

}  // namespace

FrameKey FrameKey::drawn() {
    std::array<std::uint8_t, key_digits / 2> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked for, so the loop advances `filled` by what
        // arrived and asks again for the rest; EINTR is retried, and any other failure throws.
        const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno != EINTR) throw Fault("the system's random source failed");
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    std::string text;
    for (const auto byte : bytes) {
        // High half first: the byte 0xA7 gives "a7".
        text += hex_digits[byte >> 4];
        text += hex_digits[byte & 0xF];
    }
    return FrameKey(std::move(text));
}

std::optional<FrameKey> FrameKey::from_text(std::string_view text) {
    // Testing against the lowercase digit set refuses uppercase letters as well as non-hex
    // characters.
    if (text.size() != key_digits || text.find_first_not_of(hex_digits) != std::string_view::npos) {
        return std::nullopt;
    }
    return FrameKey(std::string(text));
}

bool FrameKey::begins(std::string_view posted) const {
    if (posted.size() < m_text.size()) return false;
    unsigned char difference = 0;
    // Every key character is compared whatever earlier ones gave; ORing the XORs keeps the loop
    // length independent of where the first difference lies.
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        difference |= static_cast<unsigned char>(posted[i] ^ m_text[i]);
    }
    return difference == 0;
}

std::optional<std::string_view> FrameKey::strip(std::string_view posted) const {
    if (!begins(posted)) return std::nullopt;
    return posted.substr(m_text.size());
}

}  // namespace casement
