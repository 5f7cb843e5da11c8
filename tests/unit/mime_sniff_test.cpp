// SPDX-License-Identifier: MIT
#include "shell/core/mime_sniff.h"

#include <gtest/gtest.h>

#include <string>

#include "param_name.h"

using namespace casement;
using namespace std::string_literals;

namespace {

// The expected type is nullopt where no signature may match.
struct SniffCase {
    const char* name;
    std::string content;
    std::optional<std::string_view> type;

    friend void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.name; }
};

class Sniffing : public ::testing::TestWithParam<SniffCase> {};

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    // Views the string's bytes as unsigned without copying them, so the span is valid only while
    // `text` lives.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An MPEG-1 Layer III frame header (128 kbit/s, 44.1 kHz, no padding): 417 bytes a frame.
std::string mp3_frames(std::size_t first_frame_size) {
    const auto header = "\xFF\xFB\x90\x00"s;
    // Puts a second header exactly first_frame_size bytes after the first. With 417 it lands where
    // the frame length says the next frame starts; with 400 it comes too early and no type is
    // expected.
    return header + std::string(first_frame_size - 4, '\x55') + header;
}

std::string mp4(std::string brands) {
    // The box starts with a 4-byte big-endian size, and only its lowest byte is set, which holds
    // while the box stays under 256 bytes; e.g. brands "mp42" plus four zero bytes make 4 + 4 + 8
    // = 16.
    std::string box = "\x00\x00\x00\x00"s + "ftyp" + brands;
    box[3] = static_cast<char>(box.size());
    return box;
}

}  // namespace

TEST_P(Sniffing, NamesTheTypeOfTheFirstMatchingSignature) {
    const auto& [name, content, type] = GetParam();
    // The result must equal the expected value exactly, including nullopt where nothing should
    // match.
    EXPECT_EQ(sniff_content_type(bytes_of(content)), type);
}

// The cases expect case to be ignored ("<!doctype", "<ScRiPt>") and space, tab, CR, LF and form
// feed before the tag to be skipped, but not a vertical tab or other text. A tag name must be
// followed by a space or '>': "<html" with nothing after, "<header>" and "<br/>" match nothing.
INSTANTIATE_TEST_SUITE_P(
    Html, Sniffing,
    ::testing::Values(SniffCase{"Doctype", "<!DOCTYPE html>\n<html>", "text/html"},
                      SniffCase{"DoctypeLowerCase", "<!doctype html><p>", "text/html"},
                      SniffCase{"LeadingWhitespaceBytes", " \t\r\n\x0C<html lang=\"en\">",
                                "text/html"},
                      SniffCase{"ParagraphTag", "<p>caf\xE9</p>", "text/html"},
                      SniffCase{"CommentThenSpace", "<!-- note -->", "text/html"},
                      SniffCase{"MixedCaseScript", "<ScRiPt>", "text/html"},
                      SniffCase{"HeadTag", "<head><body>", "text/html"},
                      SniffCase{"TagWithoutTerminator", "<html", std::nullopt},
                      SniffCase{"TagThenOtherByte", "<header>", std::nullopt},
                      SniffCase{"TagThenSlash", "<br/>", std::nullopt},
                      SniffCase{"VerticalTabIsNotWhitespace", "\x0B<html>", std::nullopt},
                      SniffCase{"TextBeforeTag", "x <html>", std::nullopt}),
    ParamName{});

// Script and style-sheet text carry no signature. PDF must start at byte 0, with no skipping of
// whitespace as for HTML and XML. A byte-order mark alone is two bytes and too short, but followed
// by content it gives text/plain.
INSTANTIATE_TEST_SUITE_P(
    Text, Sniffing,
    ::testing::Values(SniffCase{"Script", "var clickX = new Array();\n", std::nullopt},
                      SniffCase{"StyleSheet", "html, body { margin: 0; }\n", std::nullopt},
                      SniffCase{"Empty", "", std::nullopt},
                      SniffCase{"BinaryNoise", "\x01\x02\x03\x04\x05", std::nullopt},
                      SniffCase{"Xml", "  <?xml version=\"1.0\"?><svg/>", "text/xml"},
                      SniffCase{"Pdf", "%PDF-1.7", "application/pdf"},
                      SniffCase{"PdfAfterWhitespace", " %PDF-1.7", std::nullopt},
                      SniffCase{"PostScript", "%!PS-Adobe-3.0", "application/postscript"},
                      SniffCase{"Utf8Bom", "\xEF\xBB\xBFvar x;", "text/plain"},
                      SniffCase{"Utf16BigEndianBom", "\xFE\xFF\x00x"s, "text/plain"},
                      SniffCase{"Utf16LittleEndianBom", "\xFF\xFEx\x00"s, "text/plain"},
                      SniffCase{"BomAloneIsTooShort", "\xFE\xFF", std::nullopt}),
    ParamName{});

// Literals with embedded zero bytes take the s suffix so that the std::string keeps every byte; a
// plain literal would end at the first NUL. PngCut is the 8-byte signature missing its last byte,
// and icons and cursors (type 1 or 2 at byte 2) both map to image/x-icon.
INSTANTIATE_TEST_SUITE_P(
    Image, Sniffing,
    ::testing::Values(SniffCase{"Png", "\x89PNG\x0D\x0A\x1A\x0A\x00\x00\x00\x0DIHDR"s, "image/png"},
                      SniffCase{"PngCut", "\x89PNG\x0D\x0A\x1A", std::nullopt},
                      SniffCase{"Jpeg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
                      SniffCase{"Gif87a", "GIF87a", "image/gif"},
                      SniffCase{"Gif89a", "GIF89a", "image/gif"},
                      SniffCase{"Bmp", "BM\x36\x00", "image/bmp"},
                      SniffCase{"Icon", "\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
                      SniffCase{"Cursor", "\x00\x00\x02\x00\x01\x00"s, "image/x-icon"},
                      SniffCase{"Webp", "RIFF\x24\x10\x00\x00WEBPVP8 "s, "image/webp"}),
    ParamName{});

// Literals are split, e.g. "FORM\x00\x00\x10\x00" "AIFF", because a hex escape takes in every
// following hex digit and "\x00AIFF" would swallow the A and the F. MP4 needs the mp4 brand as
// major or compatible brand, a box size that is a multiple of 4 (14 fails) and not larger than the
// content (64 against 16 fails). WebM and Matroska share the EBML header, and only the "webm" doc
// type matches.
INSTANTIATE_TEST_SUITE_P(
    AudioVideo, Sniffing,
    ::testing::Values(
        SniffCase{"Aiff",
                  "FORM\x00\x00\x10\x00"
                  "AIFF"s,
                  "audio/aiff"},
        SniffCase{"Mp3WithId3", "ID3\x04", "audio/mpeg"},
        SniffCase{"Ogg", "OggS\x00\x02"s, "application/ogg"},
        SniffCase{"Midi", "MThd\x00\x00\x00\x06\x00\x01"s, "audio/midi"},
        SniffCase{"Avi",
                  "RIFF\x10\x00\x00\x00"
                  "AVI LIST"s,
                  "video/avi"},
        SniffCase{"Wave", "RIFF\x10\x00\x00\x00WAVEfmt "s, "audio/wave"},
        SniffCase{"Mp4MajorBrand", mp4("mp42\x00\x00\x00\x00"s), "video/mp4"},
        SniffCase{"Mp4CompatibleBrand", mp4("isom\x00\x00\x02\x00iso2mp41"s), "video/mp4"},
        SniffCase{"Mp4OtherBrandsOnly", mp4("qt  \x00\x00\x00\x00qt  "s), std::nullopt},
        SniffCase{"Mp4BoxSizeNotAMultipleOfFour", mp4("mp42\x00\x00"s), std::nullopt},
        SniffCase{"Mp4BoxLongerThanContent",
                  "\x00\x00\x00\x40"
                  "ftypmp42xxxx"s,
                  std::nullopt},
        SniffCase{"WebM", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s,
                  "video/webm"},
        SniffCase{"Matroska", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"s,
                  std::nullopt},
        SniffCase{"Mp3WithoutId3", mp3_frames(417), "audio/mpeg"},
        SniffCase{"Mp3SecondHeaderMisplaced", mp3_frames(400), std::nullopt}),
    ParamName{});

// Each archive is recognised by its leading magic bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Archive, Sniffing,
    ::testing::Values(SniffCase{"Gzip", "\x1F\x8B\x08\x00"s, "application/x-gzip"},
                      SniffCase{"Zip", "PK\x03\x04\x14\x00"s, "application/zip"},
                      SniffCase{"Rar", "Rar \x1A\x07\x00\xCF"s, "application/x-rar-compressed"}),
    ParamName{});
