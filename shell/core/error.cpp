// SPDX-License-Identifier: MIT
#include "error.h"

#include "text_escape.h"

namespace casement {

std::string_view to_string(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidLabel: return "InvalidLabel";
        case ErrorKind::InvalidIcon: return "InvalidIcon";
        case ErrorKind::InvalidVersion: return "InvalidVersion";
        case ErrorKind::InvalidPattern: return "InvalidPattern";
        case ErrorKind::Scope: return "Scope";
        case ErrorKind::Io: return "Io";
        case ErrorKind::Display: return "Display";
        case ErrorKind::Window: return "Window";
        case ErrorKind::WebView: return "WebView";
        case ErrorKind::Shortcut: return "Shortcut";
        case ErrorKind::Bridge: return "Bridge";
    }
    return "Unknown";
}

std::string Error::debug() const {
    // Quoted, so that control characters and stray bytes of a system text stay readable.
    return std::string(to_string(kind)) + "(" + debug_quoted(message) + ")";
}

}  // namespace casement
