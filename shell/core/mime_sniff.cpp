// SPDX-License-Identifier: MIT
#include "mime_sniff.h"

#include <array>

using namespace std::string_view_literals;

namespace casement {

namespace {

using Bytes = std::span<const std::uint8_t>;

// WHATWG MIME Sniffing Standard, "whitespace byte".
bool is_whitespace_byte(std::uint8_t byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

// MIME Sniffing Standard, "tag-terminating byte".
bool is_tag_terminating_byte(std::uint8_t byte) {
    return byte == 0x20 || byte == 0x3E;
}

struct Pattern {
    std::string_view bytes;
    // Empty means every byte must equal; otherwise one mask byte per pattern byte.
    std::string_view mask;
    std::string_view type;
    bool skip_whitespace = false;
};

// MIME Sniffing Standard, "pattern matching algorithm".
bool pattern_matching(Bytes input, const Pattern& pattern) {
    std::size_t s = 0;
    if (pattern.skip_whitespace) {
        while (s < input.size() && is_whitespace_byte(input[s])) ++s;
    }
    if (input.size() - s < pattern.bytes.size()) return false;
    for (std::size_t p = 0; p < pattern.bytes.size(); ++p, ++s) {
        const auto mask =
            pattern.mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(pattern.mask[p]);
        if ((input[s] & mask) != static_cast<std::uint8_t>(pattern.bytes[p])) return false;
    }
    return true;
}

std::optional<std::string_view> first_match(Bytes input, std::span<const Pattern> patterns) {
    for (const auto& pattern : patterns) {
        if (pattern_matching(input, pattern)) return pattern.type;
    }
    return std::nullopt;
}

// "Identifying a resource with an unknown MIME type", the HTML rows: leading whitespace
// bytes ignored, the letters compared without regard to ASCII case (the table's 0xDF mask),
// and a tag-terminating byte after each.
bool matches_html(Bytes input) {
    static constexpr std::array tags = {
        "<!DOCTYPE HTML"sv,
        "<HTML"sv,
        "<HEAD"sv,
        "<SCRIPT"sv,
        "<IFRAME"sv,
        "<H1"sv,
        "<DIV"sv,
        "<FONT"sv,
        "<TABLE"sv,
        "<A"sv,
        "<STYLE"sv,
        "<TITLE"sv,
        "<B"sv,
        "<BODY"sv,
        "<BR"sv,
        "<P"sv,
        "<!--"sv,
    };
    std::size_t start = 0;
    while (start < input.size() && is_whitespace_byte(input[start])) ++start;
    const auto rest = input.subspan(start);
    for (const auto tag : tags) {
        if (rest.size() <= tag.size()) continue;
        bool equal = true;
        for (std::size_t i = 0; i < tag.size() && equal; ++i) {
            const auto mask = (tag[i] >= 'A' && tag[i] <= 'Z') ? 0xDF : 0xFF;
            equal = (rest[i] & mask) == static_cast<std::uint8_t>(tag[i]);
        }
        if (equal && is_tag_terminating_byte(rest[tag.size()])) return true;
    }
    return false;
}

// "Identifying a resource with an unknown MIME type", the rows after HTML: XML and PDF
// (scriptable), then PostScript and the byte order marks, which name text.
constexpr std::array k_document_patterns = {
    Pattern{"<?xml"sv, {}, "text/xml"sv, true},
    Pattern{"%PDF-"sv, {}, "application/pdf"sv},
    Pattern{"%!PS-Adobe-"sv, {}, "application/postscript"sv},
    Pattern{"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},
    Pattern{"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},
    Pattern{"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain"sv},
};

// "Matching an image type pattern".
constexpr std::array k_image_patterns = {
    Pattern{"\x00\x00\x01\x00"sv, {}, "image/x-icon"sv},
    Pattern{"\x00\x00\x02\x00"sv, {}, "image/x-icon"sv},
    Pattern{"BM"sv, {}, "image/bmp"sv},
    Pattern{"GIF87a"sv, {}, "image/gif"sv},
    Pattern{"GIF89a"sv, {}, "image/gif"sv},
    Pattern{"RIFF\x00\x00\x00\x00WEBPVP"sv,
            "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"sv},
    Pattern{"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"sv},
    Pattern{"\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
};

// "Matching an audio or video type pattern", the table part.
constexpr std::array k_audio_video_patterns = {
    Pattern{"FORM\x00\x00\x00\x00"
            "AIFF"sv,
            "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"sv},
    Pattern{"ID3"sv, {}, "audio/mpeg"sv},
    Pattern{"OggS\x00"sv, {}, "application/ogg"sv},
    Pattern{"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"sv},
    Pattern{"RIFF\x00\x00\x00\x00"
            "AVI "sv,
            "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"sv},
    Pattern{"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
            "audio/wave"sv},
};

// "Matching an archive type pattern". The RAR row is the standard's own, with a space
// as the fourth byte.
constexpr std::array k_archive_patterns = {
    Pattern{"\x1F\x8B\x08"sv, {}, "application/x-gzip"sv},
    Pattern{"PK\x03\x04"sv, {}, "application/zip"sv},
    Pattern{"Rar \x1A\x07\x00"sv, {}, "application/x-rar-compressed"sv},
};

bool equals_at(Bytes input, std::size_t offset, std::string_view expected) {
    if (offset > input.size() || input.size() - offset < expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (input[offset + i] != static_cast<std::uint8_t>(expected[i])) return false;
    }
    return true;
}

// "Signature for MP4".
bool matches_mp4(Bytes input) {
    const auto length = input.size();
    if (length < 12) return false;
    const std::size_t box_size = (std::size_t{input[0]} << 24) | (std::size_t{input[1]} << 16) |
                                 (std::size_t{input[2]} << 8) | std::size_t{input[3]};
    if (length < box_size || box_size % 4 != 0) return false;
    if (!equals_at(input, 4, "ftyp")) return false;
    if (equals_at(input, 8, "mp4")) return true;
    for (std::size_t bytes_read = 16; bytes_read < box_size; bytes_read += 4) {
        if (equals_at(input, bytes_read, "mp4")) return true;
    }
    return false;
}

// "Signature for WebM": the EBML header, then within its first 38 bytes a DocType
// element (0x42 0x82) whose value, after its size and any zero padding, is "webm".
bool matches_webm(Bytes input) {
    const auto length = input.size();
    if (length < 4 || !equals_at(input, 0, "\x1A\x45\xDF\xA3")) return false;
    for (std::size_t iter = 4; iter + 1 < length && iter < 38; ++iter) {
        if (input[iter] != 0x42 || input[iter + 1] != 0x82) continue;
        iter += 2;
        if (iter >= length) return false;
        // "Parse a vint": only its size matters, the count of leading zero bits plus one.
        std::size_t number_size = 1;
        for (std::uint8_t mask = 0x80;
             number_size < 8 && number_size < length && (input[iter] & mask) == 0; mask >>= 1) {
            ++number_size;
        }
        iter += number_size;
        if (iter + 4 >= length) return false;
        // "Matching a padded sequence".
        while (iter < length && input[iter] == 0x00) ++iter;
        return equals_at(input, iter, "webm");
    }
    return false;
}

struct Mp3Frame {
    bool mpeg1 = false;
    std::uint32_t bitrate = 0;
    std::uint32_t sample_rate = 0;
    bool padded = false;
};

// "Signature for MP3 without ID3", with its "match an mp3 header" and "parse an mp3 frame".
// Taken word for word those steps turn away ordinary Layer III files (the layer test works
// on the whole byte); this checks what they aim at: an MPEG audio Layer III frame header at
// `s`, its bitrate and sample rate read for its MPEG version, so that the frame length
// points at the next header.
std::optional<Mp3Frame> parse_mp3_header(Bytes input, std::size_t s) {
    if (s > input.size() || input.size() - s < 4) return std::nullopt;
    if (input[s] != 0xFF || (input[s + 1] & 0xE0) != 0xE0) return std::nullopt;
    const auto version = (input[s + 1] & 0x18) >> 3;
    const auto layer = (input[s + 1] & 0x06) >> 1;
    if (version == 1 || layer != 1) return std::nullopt;
    const auto bitrate_index = (input[s + 2] & 0xF0) >> 4;
    const auto sample_rate_index = (input[s + 2] & 0x0C) >> 2;
    if (bitrate_index == 15 || sample_rate_index == 3) return std::nullopt;

    static constexpr std::array<std::uint32_t, 15> mp3_rates = {
        0,      32000,  40000,  48000,  56000,  64000,  80000, 96000,
        112000, 128000, 160000, 192000, 224000, 256000, 320000};
    static constexpr std::array<std::uint32_t, 15> mp25_rates = {
        0,     8000,  16000, 24000,  32000,  40000,  48000, 56000,
        64000, 80000, 96000, 112000, 128000, 144000, 160000};
    static constexpr std::array<std::uint32_t, 3> sample_rates = {44100, 48000, 32000};

    Mp3Frame frame;
    frame.mpeg1 = version == 3;
    frame.bitrate = frame.mpeg1 ? mp3_rates[bitrate_index] : mp25_rates[bitrate_index];
    // MPEG-2 halves the MPEG-1 sample rates, MPEG-2.5 quarters them.
    frame.sample_rate = sample_rates[sample_rate_index] >> (version == 3   ? 0
                                                            : version == 2 ? 1
                                                                           : 2);
    frame.padded = (input[s + 2] & 0x02) != 0;
    return frame;
}

// "Compute an mp3 frame size".
std::size_t mp3_frame_size(const Mp3Frame& frame) {
    const std::size_t scale = frame.mpeg1 ? 144 : 72;
    return std::size_t{frame.bitrate} * scale / frame.sample_rate + (frame.padded ? 1 : 0);
}

bool matches_mp3_without_id3(Bytes input) {
    const auto frame = parse_mp3_header(input, 0);
    if (!frame) return false;
    const auto skipped = mp3_frame_size(*frame);
    if (skipped < 4 || skipped > input.size()) return false;
    return parse_mp3_header(input, skipped).has_value();
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> content) {
    if (matches_html(content)) return "text/html";
    if (auto type = first_match(content, k_document_patterns)) return type;
    if (auto type = first_match(content, k_image_patterns)) return type;
    if (auto type = first_match(content, k_audio_video_patterns)) return type;
    if (matches_mp4(content)) return "video/mp4";
    if (matches_webm(content)) return "video/webm";
    if (matches_mp3_without_id3(content)) return "audio/mpeg";
    if (auto type = first_match(content, k_archive_patterns)) return type;
    // The binary-data check that would end the standard's algorithm is left out on purpose:
    // plain text, scripts and style sheets get nothing, so their file extension decides.
    return std::nullopt;
}

}  // namespace casement
