// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiled_pattern.h"
#include "error.h"

namespace casement {

/// The pattern a target must match before the Shell module's "open" hands it to the system.
/// Compiled for UTF-8 with Unicode properties: "\w" is any Unicode word character and "."
/// any character but a line feed. Copies share the compiled form.
class OpenPattern {
public:
    /// Compiles `pattern`; the error carries PCRE2's message.
    static std::expected<OpenPattern, Error> compile(std::string_view pattern);

    /// Whether `target` matches, searched from its start only as far as the pattern's own
    /// anchors say; what follows the match is not examined. Invalid UTF-8 never matches.
    bool matches(std::string_view target) const;

    /// The pattern's text as it was compiled.
    const std::string& text() const { return m_text; }

private:
    OpenPattern(std::string text, std::shared_ptr<const CompiledPattern> compiled)
        : m_text(std::move(text)), m_compiled(std::move(compiled)) {}

    std::string m_text;
    std::shared_ptr<const CompiledPattern> m_compiled;
};

/// A program that pages may run by name, with its fixed arguments.
struct ScopedCommand {
    std::string program;
    std::vector<std::string> arguments;

    friend bool operator==(const ScopedCommand&, const ScopedCommand&) = default;
};

/// What the Shell module lets pages do: open links that match `open`, and run the programs
/// of `commands` by name.
struct ShellScope {
    /// Without a pattern no target may be opened.
    std::optional<OpenPattern> open;
    std::map<std::string, ScopedCommand> commands;

    /// Succeeds when `target` may be opened; otherwise a Scope error whose message is the
    /// text the page's call fails with.
    std::expected<void, Error> check_open(std::string_view target) const;
};

}  // namespace casement
