// SPDX-License-Identifier: MIT
#include "compiled_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

namespace casement {

namespace {

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

std::string error_message(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

void CompiledPattern::CodeDeleter::operator()(pcre2_code* code) const noexcept {
    pcre2_code_free(code);
}

std::expected<CompiledPattern, Error> CompiledPattern::compile(std::string_view pattern,
                                                               std::uint32_t options) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error_code, &error_offset, nullptr);
    if (code == nullptr) {
        return std::unexpected(
            Error{ErrorKind::InvalidPattern,
                  error_message(error_code) + " at offset " + std::to_string(error_offset)});
    }
    return CompiledPattern(code);
}

bool CompiledPattern::matches(std::string_view subject, std::uint32_t options) const {
    // Match data per call, not per object, so one pattern serves every thread at once.
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(m_code.get(), nullptr));
    if (!data) return false;
    // A negative result is either "no match" or an error, invalid UTF-8 among them: neither
    // is a match.
    return pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       0, options, data.get(), nullptr) >= 0;
}

}  // namespace casement
