// SPDX-License-Identifier: MIT
#include "ico_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

namespace testing_support {

namespace {

// Reads four bytes most significant first, the order PNG uses for chunk lengths and sizes; e.g. 00
// 00 00 0D gives 13. The caller must make sure four bytes are there.
std::uint32_t big_endian32(std::span<const std::uint8_t> at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

std::uint32_t little_endian(std::span<const std::uint8_t> at, std::size_t bytes) {
    std::uint32_t value = 0;
    // Walks from the last byte down to the first so the first byte ends up least significant; e.g.
    // bytes 01 02 with bytes = 2 give 0x0201 = 513. Values wider than four bytes would not fit.
    for (std::size_t i = bytes; i-- > 0;) value = value << 8 | at[i];
    return value;
}

std::uint8_t paeth(int left, int up, int up_left) {
    // Picks whichever of left, up and up-left is closest to left + up - up_left, with ties going
    // to left, then to up. E.g. left 10, up 20, up_left 15: the estimate is 15, the distances are
    // 5, 5 and 0, so 15 is chosen.
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(to_up <= to_up_left ? up : up_left);
}

// Undoes the per-row filters of PNG (ISO/IEC 15948, section 9) for 4-byte pixels.
std::expected<std::vector<std::uint8_t>, std::string> unfilter(
    const std::vector<std::uint8_t>& data, std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = std::size_t{width} * 4;
    // Each row is one filter-type byte followed by width * 4 pixel bytes, so a 32 by 32 image
    // needs (128 + 1) * 32 = 4128 bytes.
    if (data.size() != (stride + 1) * height) return std::unexpected("wrong image data size");
    std::vector<std::uint8_t> out(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = data[y * (stride + 1)];
        const std::uint8_t* in = &data[y * (stride + 1) + 1];
        std::uint8_t* row = &out[y * stride];
        // Predictions use the already unfiltered row above in `out`, not the filtered input. The
        // first row has no row above, so up and up_left read as 0.
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            // Left is the same channel of the previous pixel, four bytes back; the first pixel of
            // a row sees 0.
            const int left = x >= 4 ? row[x - 4] : 0;
            const int up = above ? above[x] : 0;
            const int up_left = above && x >= 4 ? above[x - 4] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    // Summing in int keeps left + up (up to 510) from wrapping before it is
                    // halved.
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = paeth(left, up, up_left);
                    break;
                default:
                    return std::unexpected("unknown row filter");
            }
            // The sum is truncated to a byte, i.e. taken modulo 256, which is how the filters are
            // undone; e.g. a stored 200 with a prediction of 100 gives 44.
            row[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return out;
}

std::expected<RgbaImage, std::string> decode_bitmap(std::span<const std::uint8_t> dib,
                                                    std::uint32_t size) {
    // Reads, little-endian, the header's own length at offset 0, width at 4, height at 8 and bits
    // per pixel at 14. The pixels start right after that header length, and 40 bytes covers every
    // offset read here.
    if (dib.size() < 40) return std::unexpected("bitmap header cut short");
    const std::uint32_t header = little_endian(dib, 4);
    const std::uint32_t width = little_endian(dib.subspan(4), 4);
    const std::uint32_t height = little_endian(dib.subspan(8), 4);
    const std::uint32_t bits = little_endian(dib.subspan(14), 2);
    // An icon bitmap's height counts the colour rows and the mask rows.
    if (width != size || height != 2 * size || bits != 32) {
        return std::unexpected("not a 32-bit bitmap of the expected size");
    }
    const std::size_t stride = std::size_t{size} * 4;
    // Only the colour rows must be present; the mask rows counted in the height are never read.
    if (dib.size() < header + stride * size) return std::unexpected("bitmap pixels cut short");
    RgbaImage image{size, size, std::vector<std::uint8_t>(stride * size)};
    for (std::size_t y = 0; y < size; ++y) {
        // Rows are stored bottom-up, so output row y reads stored row size - 1 - y; for size 32,
        // the top row 0 comes from stored row 31.
        const auto row = dib.subspan(header + (size - 1 - y) * stride, stride);
        for (std::size_t x = 0; x < size; ++x) {
            std::uint8_t* pixel = &image.rgba[y * stride + 4 * x];
            // Stored pixels are blue, green, red, alpha, so bytes 0 and 2 swap to give RGBA.
            pixel[0] = row[4 * x + 2];
            pixel[1] = row[4 * x + 1];
            pixel[2] = row[4 * x];
            pixel[3] = row[4 * x + 3];
        }
    }
    return image;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png) {
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size check comes first so that comparing the eight signature bytes never reads past the
    // input.
    if (png.size() < 8 || !std::equal(std::begin(signature), std::end(signature), png.begin())) {
        return std::unexpected("no PNG signature");
    }
    RgbaImage image;
    std::vector<std::uint8_t> compressed;
    // Chunks are a 4-byte length, a 4-byte type, the body and a 4-byte CRC, hence the 12 bytes
    // added to each length. The CRC is not checked, and fewer than 12 trailing bytes end the loop.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big_endian32(png.subspan(at));
        if (at + 12 + length > png.size()) return std::unexpected("chunk cut short");
        const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        const auto body = png.subspan(at + 8, length);
        if (type == "IHDR") {
            if (length != 13) return std::unexpected("bad header chunk");
            image.width = big_endian32(body);
            image.height = big_endian32(body.subspan(4));
            // Bit depth 8 with colour type 6 means 8-bit RGBA. Bytes 10 to 12 (compression, filter
            // method, interlace) must be 0, which rules out interlaced images.
            const bool rgba8 = body[8] == 8 && body[9] == 6;
            if (!rgba8 || body[10] != 0 || body[11] != 0 || body[12] != 0) {
                return std::unexpected("not a plain 8-bit RGBA PNG");
            }
        } else if (type == "IDAT") {
            // The compressed stream may be spread over several IDAT chunks, so their bodies are
            // joined in order. Chunk types not named here are skipped.
            compressed.insert(compressed.end(), body.begin(), body.end());
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // Width and height stay 0 unless an IHDR chunk was read, so this catches a missing header and
    // also a zero-sized one.
    if (image.width == 0 || image.height == 0) return std::unexpected("no image header");
    std::vector<std::uint8_t> data((std::size_t{image.width} * 4 + 1) * image.height);
    uLongf size = data.size();
    // uncompress writes the real output length back into size. A stream that is too short is
    // caught by the size check, and one that is too long fails because the buffer has no room for
    // it.
    if (uncompress(data.data(), &size, compressed.data(), compressed.size()) != Z_OK ||
        size != data.size()) {
        return std::unexpected("image data does not inflate to its size");
    }
    auto pixels = unfilter(data, image.width, image.height);
    if (!pixels) return std::unexpected(pixels.error());
    image.rgba = std::move(*pixels);
    return image;
}

std::expected<RgbaImage, std::string> ico_image(std::span<const std::uint8_t> ico,
                                                std::uint32_t size) {
    // The header is a reserved 0, the type 1 for icons, then the image count. The 16-byte
    // directory entries follow from offset 6.
    if (ico.size() < 6 || little_endian(ico, 2) != 0 || little_endian(ico.subspan(2), 2) != 1) {
        return std::unexpected("not an .ico file");
    }
    const std::uint32_t count = little_endian(ico.subspan(4), 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        if (entry + 16 > ico.size()) return std::unexpected("directory cut short");
        // A width or height byte of 0 stands for 256.
        const std::uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
        const std::uint32_t height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
        // The first entry whose width and height both equal size is decoded and returned. Entries
        // of other sizes are skipped, and entries after the match are never looked at.
        if (width != size || height != size) continue;
        const std::uint32_t length = little_endian(ico.subspan(entry + 8), 4);
        const std::uint32_t offset = little_endian(ico.subspan(entry + 12), 4);
        // Widening offset to size_t before adding keeps the sum from wrapping in 32 bits.
        if (std::size_t{offset} + length > ico.size()) return std::unexpected("image cut short");
        const auto image = ico.subspan(offset, length);
        // Image data that starts with the PNG signature bytes 0x89 'P' is decoded as a PNG;
        // anything else is taken as a 32-bit bitmap.
        if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P') return decode_png(image);
        return decode_bitmap(image, size);
    }
    return std::unexpected("no image of that size");
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    // A file that cannot be opened leaves the stream failed, so the iterator range is empty and an
    // empty vector comes back.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
