// SPDX-License-Identifier: MIT
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/error.h"
#include "shell/core/frame_key.h"
#include "shell/core/monitor_info.h"
#include "shell/core/window_settings.h"
#include "shell/glib/ref.h"
#include "shell/glib/signal_guard.h"
#include "shell/x11/screen_saver_suspension.h"

namespace casement::gtk {

/// What a window needs from the application to create its web view and report back.
struct WindowEnvironment {
    WebKitWebContext* web_context;
    /// Scripts the page runs before any script of its own (metadata, then the bridge), and the
    /// URL patterns of the pages they are given to.
    std::vector<std::string> init_scripts;
    std::vector<std::string> init_script_pages;
    /// The URL the start page resolves to.
    std::string start_url;
    /// The key with which the bridge of the window's top frame begins every text it posts; each
    /// window draws its own.
    FrameKey frame_key = FrameKey::drawn();
    /// Every text a frame of the page posts on the bridge's channel, whole, with the URL of
    /// the page (its top frame).
    std::function<void(const std::string& label, std::string text, std::string page_url)> on_message;
    /// The web view has begun showing a new document: the scripts of the page before it are
    /// gone, and those of the new one have not run yet.
    std::function<void(const std::string& label)> on_page_started;
    /// The native window is gone.
    std::function<void(const std::string& label)> on_destroyed;
    /// The process that ran the window's page has ended (it crashed or was killed).
    std::function<void(const std::string& label)> on_page_process_ended;
};

/// One native window with its web view, made from a pending window. Lives on the main thread.
/// Once the native window is destroyed (closed), every operation does nothing.
class Window {
public:
    static std::expected<std::shared_ptr<Window>, Error> create(const PendingWindow& pending,
                                                                WindowEnvironment environment);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return m_label; }
    /// Both null once the native window is destroyed.
    GtkWindow* native() const { return m_window; }
    WebKitWebView* web_view() const { return m_web_view; }
    const FrameKey& frame_key() const { return m_environment.frame_key; }

    void show();
    void hide();
    void focus();
    /// Asks the window to close, as the window manager's close command does.
    void close();
    /// The monitor with the largest share of the window, else the nearest; while the window is
    /// hidden, the one it comes back over. In physical pixels.
    std::optional<MonitorInfo> current_monitor() const;
    /// Loads the start page again, as at creation.
    void load_start_page();
    /// Hands `script` to the web view to run in the page.
    void evaluate_script(const std::string& script);

private:
    Window(std::string label, WindowSettings settings, WindowEnvironment environment);
    std::expected<void, Error> build(const WebViewSettings& webview);
    void cover_monitor();
    /// Moves and sizes the window over `area`, a monitor's rectangle in logical pixels.
    void move_over(const Rect& area);
    /// The window has been mapped where it was placed: it covers the monitor it landed on.
    void cover_placed_monitor();
    void apply_size_and_position();
    void connect_signals();
    void take_file_drops();

    std::string m_label;
    WindowSettings m_settings;
    WindowEnvironment m_environment;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_web_view = nullptr;
    std::vector<glib::SignalGuard> m_signals;
    std::optional<x11::ScreenSaverSuspension> m_screen_saver_suspension;
    /// The rectangle of the monitor the full-screen window covers, once it has been placed.
    std::optional<Rect> m_covered;
};

}  // namespace casement::gtk
