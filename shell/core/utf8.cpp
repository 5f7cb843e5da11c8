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

}  // namespace

std::string repair_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < 0x80) {
            text += bytes[i++];
            continue;
        }
        LeadByte lead;
        if (!classify(byte, lead)) {
            text += k_replacement;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        bool complete = true;
        for (std::size_t n = 0; n < lead.continuations; ++n, ++end) {
            const auto lower = n == 0 ? lead.lower : std::uint8_t{0x80};
            const auto upper = n == 0 ? lead.upper : std::uint8_t{0xBF};
            if (end >= bytes.size() || static_cast<std::uint8_t>(bytes[end]) < lower ||
                static_cast<std::uint8_t>(bytes[end]) > upper) {
                complete = false;
                break;
            }
        }
        // An incomplete sequence is replaced once; the byte that broke it is read afresh.
        if (complete)
            text.append(bytes.substr(i, end - i));
        else
            text += k_replacement;
        i = end;
    }
    return text;
}

}  // namespace casement
