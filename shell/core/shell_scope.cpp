// SPDX-License-Identifier: MIT
#include "shell_scope.h"

// Must be defined before including pcre2.h; it selects the 8-bit code-unit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace casement {

namespace {

// Shared start of both refusal texts the page's call fails with.
constexpr std::string_view k_refusal_prefix = "shell error: failed to open: ";

}  // namespace

std::expected<OpenPattern, Error> OpenPattern::compile(std::string_view pattern) {
    // PCRE2_UTF reads pattern and subject as UTF-8; PCRE2_UCP gives "\w" and similar classes their
    // Unicode meaning.
    auto compiled = CompiledPattern::compile(pattern, PCRE2_UTF | PCRE2_UCP);
    if (!compiled) {
        return std::unexpected(Error{ErrorKind::InvalidPattern,
                                     "open-link pattern `" + std::string(pattern) +
                                         "` does not compile: " + compiled.error().message});
    }
    return OpenPattern(std::string(pattern),
                       std::make_shared<const CompiledPattern>(std::move(*compiled)));
}

bool OpenPattern::matches(std::string_view target) const {
    return m_compiled->matches(target);
}

std::expected<void, Error> ShellScope::check_open(std::string_view target) const {
    if (!open) {
        return std::unexpected(Error{
            ErrorKind::Scope, std::string(k_refusal_prefix) + "no open-link pattern allows it"});
    }
    if (open->matches(target)) return {};
    // The refusal quotes the pattern's text, so the page sees which pattern the target failed.
    return std::unexpected(Error{
        ErrorKind::Scope, std::string(k_refusal_prefix) +
                              "the argument at position 0 does not match the open-link pattern " +
                              open->text()});
}

}  // namespace casement
