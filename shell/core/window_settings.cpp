// SPDX-License-Identifier: MIT
#include "window_settings.h"

// This must be defined before `pcre2.h` is included, to select the library's 8-bit code-unit API.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "compiled_pattern.h"

namespace casement {

namespace {

// Letters are the Unicode Alphabetic property and digits any Unicode number, so labels in
// any script pass.
const CompiledPattern& label_pattern() {
    // The pattern is compiled once, on first use. With both anchors, the whole label must match:
    // "main window" fails on its space, while "main/panel:2" passes.
    static const CompiledPattern pattern =
        CompiledPattern::compile(R"([\p{Alphabetic}\p{N}\-/:_]+)",
                                 PCRE2_UTF | PCRE2_ANCHORED | PCRE2_ENDANCHORED)
            .value();
    return pattern;
}

// Both halves or none: minWidth 300 with minHeight absent gives nullopt, so the window has no
// minimum size.
template <typename T>
std::optional<T> both(const std::optional<double>& first, const std::optional<double>& second) {
    if (!first || !second) return std::nullopt;
    return T{*first, *second};
}

}  // namespace

// The `+` in the pattern would reject an empty label as well. This separate check gives it its own
// message.
std::expected<void, Error> validate_label(std::string_view label) {
    if (label.empty()) {
        return std::unexpected(Error{ErrorKind::InvalidLabel, "a window label must not be empty"});
    }
    if (!label_pattern().matches(label)) {
        return std::unexpected(Error{ErrorKind::InvalidLabel,
                                     "window label `" + std::string(label) +
                                         "` may hold only letters, digits, `-`, `/`, `:` and `_`"});
    }
    return {};
}

// The label is checked first, and an invalid one yields only the error. `focus`, `titleBarStyle`,
// `hiddenTitle` and `tabbingIdentifier` are not read here, and `icon` is always empty.
std::expected<PendingWindow, Error> make_pending_window(const WindowDefinition& definition) {
    if (auto valid = validate_label(definition.label); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    const WindowSettings window{
        .title = definition.title,
        .inner_size = {definition.width, definition.height},
        .visible = definition.visible,
        .resizable = definition.resizable,
        .decorations = definition.decorations,
        .maximized = definition.maximized,
        .always_on_top = definition.alwaysOnTop,
        .content_protected = definition.contentProtected,
        .skip_taskbar = definition.skipTaskbar,
        .transparent = definition.transparent,
        .theme = definition.theme,
        .fullscreen = definition.fullscreen,
        .min_inner_size = both<LogicalSize>(definition.minWidth, definition.minHeight),
        .max_inner_size = both<LogicalSize>(definition.maxWidth, definition.maxHeight),
        .position = both<LogicalPosition>(definition.x, definition.y),
        .center = definition.center,
        .icon = std::nullopt,
    };
    const WebViewSettings webview{
        .url = definition.url,
        .accept_first_mouse = definition.acceptFirstMouse,
        .user_agent = definition.userAgent,
        .additional_browser_args = definition.additionalBrowserArgs,
        .file_drop_enabled = definition.fileDropEnabled,
    };
    return PendingWindow{definition.label, window, webview};
}

// An external URL is returned as written. A page path is joined to `origin` with exactly one
// slash, since its leading slashes are stripped: with origin O, "//docs/a.html" gives O +
// "/docs/a.html".
std::string start_url(const WindowUrl& url, std::string_view origin) {
    if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
    std::string_view path = std::get<PagePath>(url).path;
    // Only the exact text "index.html" becomes O + "/". The check comes before the slashes are
    // stripped, so "/index.html" gives O + "/index.html".
    if (path == "index.html") path = {};
    while (path.starts_with('/')) path.remove_prefix(1);
    return std::string(origin) + "/" + std::string(path);
}

}  // namespace casement
