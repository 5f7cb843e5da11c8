// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "error.h"

struct pcre2_real_code_8;

namespace casement {

/// A regular expression compiled once by PCRE2 and owned by this object. Matching is const
/// and safe from several threads at once: each match uses match data of its own.
class CompiledPattern {
public:
    /// Compiles `pattern` with the PCRE2 compile `options` (e.g. PCRE2_UTF | PCRE2_UCP).
    /// The error names PCRE2's message and the offset at which compiling stopped.
    static std::expected<CompiledPattern, Error> compile(std::string_view pattern,
                                                         std::uint32_t options);

    /// Whether `subject` matches, searched with the PCRE2 match `options`. A subject that is
    /// not valid UTF-8 for a UTF pattern does not match.
    bool matches(std::string_view subject, std::uint32_t options = 0) const;

private:
    struct CodeDeleter {
        void operator()(pcre2_real_code_8* code) const noexcept;
    };
    explicit CompiledPattern(pcre2_real_code_8* code) : m_code(code) {}

    std::unique_ptr<pcre2_real_code_8, CodeDeleter> m_code;
};

}  // namespace casement
