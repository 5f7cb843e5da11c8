// SPDX-License-Identifier: MIT
#include "utf8.h"

#include <cstdint>

namespace casement {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t continuations = 0;
    // The range the first continuation byte must lie in; it excludes overlong forms,
    // surrogates and code points above U+10FFFF.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
};

// Encoding Standard, "UTF-8 decoder": which lead bytes start a sequence, and what may follow.
bool classify(std::uint8_t byte, LeadByte& lead) {
    if (byte >= 0xC2 && byte <= 0xDF)
        lead = {1, 0x80, 0xBF};
    else if (byte == 0xE0)
        lead = {2, 0xA0, 0xBF};
    else if (byte == 0xED)
        lead = {2, 0x80, 0x9F};
    else if (byte >= 0xE1 && byte <= 0xEF)
        lead = {2, 0x80, 0xBF};
    else if (byte == 0xF0)
        lead = {3, 0x90, 0xBF};
    else if (byte == 0xF4)
        lead = {3, 0x80, 0x8F};
    else if (byte >= 0xF1 && byte <= 0xF3)
        lead = {3, 0x80, 0xBF};
    else
        return false;
    return true;
}

// The bytes that the sequence at the start of `bytes` takes: the whole sequence when it is
// well-formed, else its maximal ill-formed subpart (at least one byte).
struct Sequence {
    std::size_t length = 0;
    bool valid = false;
};

Sequence read_sequence(std::string_view bytes) {
    const auto byte = static_cast<std::uint8_t>(bytes.front());
    if (byte < 0x80) return {1, true};
    LeadByte lead;
    if (!classify(byte, lead)) return {1, false};
    std::size_t end = 1;
    for (std::size_t n = 0; n < lead.continuations; ++n, ++end) {
        const auto lower = n == 0 ? lead.lower : std::uint8_t{0x80};
        const auto upper = n == 0 ? lead.upper : std::uint8_t{0xBF};
        if (end >= bytes.size() || static_cast<std::uint8_t>(bytes[end]) < lower ||
            static_cast<std::uint8_t>(bytes[end]) > upper) {
            // The byte that broke the sequence is read afresh.
            return {end, false};
        }
    }
    return {end, true};
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto sequence = read_sequence(bytes);
        if (sequence.valid)
            text.append(bytes.substr(0, sequence.length));
        else
            text += k_replacement;
        bytes.remove_prefix(sequence.length);
    }
    return text;
}

std::size_t utf8_sequence_length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto sequence = read_sequence(bytes);
    return sequence.valid ? sequence.length : 0;
}

}  // namespace casement
