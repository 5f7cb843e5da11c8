// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace casement {

/// A window's preferred colour theme.
enum class Theme { Light, Dark };

/// How the title bar is drawn where the platform offers a choice.
enum class TitleBarStyle { Visible, Transparent, Overlay };

/// A start page inside the app: a relative path under the shell's local origin, served from
/// the page table.
struct PagePath {
    std::string path = "index.html";

    friend bool operator==(const PagePath&, const PagePath&) = default;
};

/// A start page outside the app: an absolute URL, loaded as written.
struct ExternalUrl {
    std::string url;

    friend bool operator==(const ExternalUrl&, const ExternalUrl&) = default;
};

/// The first page a window's web view loads.
using WindowUrl = std::variant<PagePath, ExternalUrl>;

/// Everything the shell needs to create one window and its web view. Sizes and positions are
/// logical pixels. An absent optional number is not zero: without `x` and `y` the system
/// places the window, without `minWidth` and `minHeight` it has no minimum size. The members
/// hold the shell's defaults.
struct WindowDefinition {
    /// The window's key in the window manager and its name towards the page; letters,
    /// digits, "-", "/", ":" and "_" only.
    std::string label = "main";
    /// The first page the web view loads.
    WindowUrl url = PagePath{};
    /// The web view's user-agent text, when present.
    std::optional<std::string> userAgent;
    /// When false the web view gets no file-drop handler.
    bool fileDropEnabled = true;
    /// Centre the window on its monitor.
    bool center = false;
    /// With `y`, the outer position; used only when both are present.
    std::optional<double> x;
    std::optional<double> y;
    /// With `height`, the inner size; not applied while the window is full screen.
    double width = 800;
    double height = 600;
    /// With `minHeight`, the smallest inner size; used only when both are present.
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    /// With `maxHeight`, the largest inner size; used only when both are present.
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    bool resizable = true;
    std::string title = "Casement App";
    /// Borderless full screen on the monitor the window lands on.
    bool fullscreen = false;
    /// Carried only: not consulted when a window is made from a definition.
    bool focus = true;
    /// A transparent window over which the web view draws with a transparent background.
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnTop = false;
    /// Excluded from screen capture where the platform allows it.
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<Theme> theme;
    /// Carried only: no effect on this platform.
    TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
    /// Carried only: no effect on this platform.
    bool hiddenTitle = false;
    /// Copied into the web view's settings; no effect on this platform.
    bool acceptFirstMouse = false;
    /// Carried only: no effect on this platform.
    std::optional<std::string> tabbingIdentifier;
    /// The web view's browser arguments, in place of the default ones, when present.
    std::optional<std::string> additionalBrowserArgs;

    friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

}  // namespace casement
