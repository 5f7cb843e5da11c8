// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <span>
#include <string_view>

namespace fuzz {

/// Ends the run as a crash, which makes libFuzzer keep the input, when an invariant fails.
inline void require(bool holds, std::string_view what,
                    std::source_location where = std::source_location::current()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%u: invariant broken: %.*s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<int>(what.size()), what.data());
    std::abort();
}

/// The fuzzer's bytes as a text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Whether every byte of `text` is printable ASCII or a blank: what a script made from page
/// input may hold, so that nothing in it can end a string or the script early.
inline bool is_script_safe(std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace fuzz
