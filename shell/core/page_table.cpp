// SPDX-License-Identifier: MIT
#include "page_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace casement {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    // A plain file is rarely smaller than its stream: start at the stored size, then grow.
    std::vector<std::uint8_t> plain(stream.size());
    std::size_t produced = 0;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    for (;;) {
        std::uint8_t* next_out = plain.data() + produced;
        std::size_t available_out = plain.size() - produced;
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        produced = plain.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not one whole stream.
                if (available_in != 0) return std::nullopt;
                plain.resize(produced);
                return plain;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                plain.resize(std::max<std::size_t>(plain.size() * 2, 256));
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PageTable::get(std::string_view key) const {
    const CompressedEntry* entry = m_lookup(key);
    if (entry == nullptr) return std::nullopt;
    return decompress(entry->brotli);
}

}  // namespace casement
