// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace casement {

/// What went wrong, coarsely: lets callers branch without parsing messages.
enum class ErrorKind {
    InvalidLabel,
    InvalidIcon,
    InvalidVersion,
    InvalidPattern,
    Scope,
    Io,
    Display,
    Window,
    WebView,
    Shortcut,
    Bridge,
};

std::string_view to_string(ErrorKind kind);

/// A failure at a fallible edge of the shell: a kind and a readable message.
struct Error {
    ErrorKind kind;
    std::string message;

    /// The debug form the start-up failure report prints, e.g. `Io("No such file")`.
    std::string debug() const;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace casement
