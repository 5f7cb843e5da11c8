// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "icon.h"
#include "window_definition.h"

namespace casement {

/// A width and a height in logical pixels.
struct LogicalSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

/// A point in logical pixels.
struct LogicalPosition {
    double x = 0;
    double y = 0;

    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

/// What the windowing layer makes the native window from.
struct WindowSettings {
    std::string title;
    LogicalSize inner_size;
    bool visible = true;
    bool resizable = true;
    bool decorations = true;
    bool maximized = false;
    bool always_on_top = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool transparent = false;
    std::optional<Theme> theme;
    /// Borderless full screen; the monitor is chosen once the window exists.
    bool fullscreen = false;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position;
    bool center = false;
    /// Filled from the default window icon while the window is prepared, when unset.
    std::optional<DefaultWindowIcon> icon;

    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

/// What the web view is made with.
struct WebViewSettings {
    WindowUrl url;
    bool accept_first_mouse = false;
    std::optional<std::string> user_agent;
    std::optional<std::string> additional_browser_args;
    /// When false the web view gets no file-drop handler.
    bool file_drop_enabled = true;

    friend bool operator==(const WebViewSettings&, const WebViewSettings&) = default;
};

/// A window that the shell will create: its label and both halves of its settings.
struct PendingWindow {
    std::string label;
    WindowSettings window;
    WebViewSettings webview;

    friend bool operator==(const PendingWindow&, const PendingWindow&) = default;
};

/// A label is one or more Unicode letters or numbers (as UTF-8), "-", "/", ":" and "_".
std::expected<void, Error> validate_label(std::string_view label);

/// Checks the definition's label, then turns the definition into a pending window. Of each
/// pair (minimum size, maximum size, position) a lone number is ignored; `focus`,
/// `titleBarStyle`, `hiddenTitle` and `tabbingIdentifier` are not read.
std::expected<PendingWindow, Error> make_pending_window(const WindowDefinition& definition);

/// The URL the web view opens for `url` under `origin` (e.g. "casement://localhost"): the
/// start page "index.html" at the origin's root, another page path at its own path under the
/// origin, an external URL as written.
std::string start_url(const WindowUrl& url, std::string_view origin);

}  // namespace casement
