// SPDX-License-Identifier: MIT
#include "text_escape.h"

#include <algorithm>
#include <cstdint>

#include "utf8.h"

namespace casement {

namespace {

constexpr char k_hex_digits[] = "0123456789abcdef";

// `prefix` and the two hexadecimal digits of `byte`.
void append_escape(std::string& out, std::string_view prefix, char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    out += prefix;
    out += k_hex_digits[value >> 4];
    out += k_hex_digits[value & 0xF];
}

void append_hex_byte(std::string& out, char byte) {
    append_escape(out, "\\x", byte);
}

// What no text about outside input may carry raw, since it could end a line or steer a
// terminal: the well-formed UTF-8 `sequence` of a C0 control, DEL or a C1 control (U+0080 to
// U+009F, whose UTF-8 form is C2 80 to C2 9F).
bool is_control_character(std::string_view sequence) {
    const auto lead = static_cast<std::uint8_t>(sequence.front());
    if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
    return sequence.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(sequence[1]) <= 0x9F;
}

// A control's code point is below U+00A0, so its last byte holds it whole.
void append_unicode_escape(std::string& out, std::string_view control) {
    append_escape(out, "\\u00", control.back());
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    while (!text.empty()) {
        const auto length = utf8_sequence_length(text);
        if (length == 0) {
            append_hex_byte(out, text.front());
            text.remove_prefix(1);
            continue;
        }
        const char c = text.front();
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (const auto sequence = text.substr(0, length); is_control_character(sequence)) {
                    append_unicode_escape(out, sequence);
                } else {
                    out.append(sequence);
                }
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto length = std::max<std::size_t>(utf8_sequence_length(text), 1);
        const auto sequence = text.substr(0, length);
        if (is_control_character(sequence)) {
            for (const char byte : sequence) append_hex_byte(out, byte);
        } else {
            out.append(sequence);
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace casement
