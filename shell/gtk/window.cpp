// SPDX-License-Identifier: MIT
#include "window.h"

#include <gdk/gdkx.h>

#include <utility>
#include <vector>

#include "context_menu.h"
#include "shell/core/callback_guard.h"
#include "shell/glib/owned.h"

namespace casement::gtk {

namespace {

using UserScriptPtr = glib::Owned<WebKitUserScript, &webkit_user_script_unref>;

glib::Ref<GdkPixbuf> pixbuf_from_icon(const DefaultWindowIcon& icon) {
    const glib::BytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    return glib::Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
}

/// A real X timestamp: the window manager refuses to activate a window for a stale one.
guint32 server_time(GtkWindow* window) {
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
}

Rect to_rect(const GdkRectangle& area) { return {area.x, area.y, area.width, area.height}; }

/// The display's monitors with their rectangles in logical pixels, and which is the primary.
struct Monitors {
    std::vector<GdkMonitor*> monitors;
    std::vector<Rect> areas;
    std::optional<std::size_t> primary;
};

Monitors monitors_of(GdkDisplay* display) {
    Monitors result;
    auto* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        auto* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        if (monitor == primary) result.primary = result.monitors.size();
        result.monitors.push_back(monitor);
        result.areas.push_back(to_rect(area));
    }
    return result;
}

/// Where the window stands on the screen, with the frame a window manager gave it.
Rect frame_of(GtkWindow* window) {
    GdkRectangle frame{0, 0, 0, 0};
    if (auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
        gdk_window_get_frame_extents(gdk_window, &frame);
    }
    return to_rect(frame);
}

/// Whether a window manager runs, which places a new window where it wants it.
bool window_manager_places(GtkWindow* window) {
    return g_strcmp0(
               gdk_x11_screen_get_window_manager_name(gtk_widget_get_screen(GTK_WIDGET(window))),
               "unknown") != 0;
}

bool offers_uri_list(GtkWidget* widget, GdkDragContext* context) {
    return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE;
}

}  // namespace

Window::Window(std::string label, WindowSettings settings, WindowEnvironment environment)
    : m_label(std::move(label)),
      m_settings(std::move(settings)),
      m_environment(std::move(environment)) {}

Window::~Window() {
    m_signals.clear();
    if (m_window) {
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

std::expected<std::shared_ptr<Window>, Error> Window::create(const PendingWindow& pending,
                                                             WindowEnvironment environment) {
    std::shared_ptr<Window> window(new Window(pending.label, pending.window, std::move(environment)));
    if (auto built = window->build(pending.webview); !built) return std::unexpected(built.error());
    return window;
}

std::expected<void, Error> Window::build(const WebViewSettings& webview) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (!m_window) return std::unexpected(Error{ErrorKind::Window, "the native window could not be created"});
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    auto* widget = GTK_WIDGET(m_window);

    gtk_window_set_title(m_window, m_settings.title.c_str());
    if (m_settings.transparent) {
        // No background of the window's own: the desktop shows wherever the page draws nothing.
        if (auto* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
            gtk_widget_set_visual(widget, visual);
        }
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    gtk_window_set_decorated(m_window, m_settings.decorations && !m_settings.fullscreen);
    gtk_window_set_keep_above(m_window, m_settings.always_on_top);
    gtk_window_set_skip_taskbar_hint(m_window, m_settings.skip_taskbar);
    gtk_window_set_skip_pager_hint(m_window, m_settings.skip_taskbar);
    if (m_settings.icon) {
        if (const auto pixbuf = pixbuf_from_icon(*m_settings.icon)) {
            gtk_window_set_icon(m_window, pixbuf.get());
        }
    }
    if (m_settings.theme) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     *m_settings.theme == Theme::Dark, nullptr);
    }
    apply_size_and_position();

    const auto content =
        glib::Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& script : m_environment.init_scripts) {
        std::vector<const char*> pages;
        for (const auto& page : m_environment.init_script_pages) pages.push_back(page.c_str());
        pages.push_back(nullptr);
        const UserScriptPtr user_script(webkit_user_script_new(
            script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages.data(), nullptr));
        webkit_user_content_manager_add_script(content.get(), user_script.get());
    }

    const auto settings = glib::Ref<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // The compositing path, not the policy that turns it off: without compositing, what a
    // transparent page erases stays on screen. Canvases draw on the processor, which is
    // quicker than a software GPU for a page that redraws everything on every move.
    webkit_settings_set_enable_2d_canvas_acceleration(settings.get(), FALSE);
    if (webview.user_agent)
        webkit_settings_set_user_agent(settings.get(), webview.user_agent->c_str());

    // A widget: the window takes it over when it is added below.
    m_web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                              m_environment.web_context, "user-content-manager",
                                              content.get(), "settings", settings.get(), nullptr));
    if (!m_web_view) return std::unexpected(Error{ErrorKind::WebView, "the web view could not be created"});
    if (m_settings.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_web_view, &clear);
    }
    // The web view's own drop handling opens what is dropped in place of the page.
    gtk_drag_dest_unset(GTK_WIDGET(m_web_view));
    if (webview.file_drop_enabled) take_file_drops();
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_web_view));
    connect_signals();

    if (!webkit_user_content_manager_register_script_message_handler(content.get(), "casement")) {
        return std::unexpected(Error{ErrorKind::WebView, "the bridge channel could not be registered"});
    }

    gtk_widget_realize(widget);
    if (m_settings.fullscreen) cover_monitor();
    gtk_widget_show_all(GTK_WIDGET(m_web_view));
    if (m_settings.visible) show();
    load_start_page();
    return {};
}

void Window::take_file_drops() {
    // Files and links dropped on the window are taken by the window itself and go no further:
    // neither the page nor the web view sees them. Other drops are refused.
    static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(GTK_WIDGET(m_window), GtkDestDefaults(0), &uri_list, 1, GDK_ACTION_COPY);
    auto on_motion = +[](GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                         gpointer) -> gboolean {
        return guard_callback([&] {
            gdk_drag_status(context,
                            offers_uri_list(widget, context) ? GDK_ACTION_COPY : GdkDragAction(0),
                            time);
            return TRUE;
        });
    };
    auto on_drop = +[](GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                       gpointer) -> gboolean {
        return guard_callback([&] {
            gtk_drag_finish(context, offers_uri_list(widget, context), FALSE, time);
            return TRUE;
        });
    };
    m_signals.emplace_back(
        m_window, g_signal_connect(m_window, "drag-motion", G_CALLBACK(on_motion), nullptr));
    m_signals.emplace_back(m_window,
                           g_signal_connect(m_window, "drag-drop", G_CALLBACK(on_drop), nullptr));
}

void Window::load_start_page() {
    if (m_web_view) webkit_web_view_load_uri(m_web_view, m_environment.start_url.c_str());
}

void Window::apply_size_and_position() {
    if (!m_settings.fullscreen) {
        gtk_window_set_default_size(m_window, static_cast<int>(m_settings.inner_size.width),
                                    static_cast<int>(m_settings.inner_size.height));
    }
    gtk_window_set_resizable(m_window, m_settings.resizable);
    GdkGeometry geometry{};
    int hints = 0;
    if (m_settings.min_inner_size) {
        geometry.min_width = static_cast<int>(m_settings.min_inner_size->width);
        geometry.min_height = static_cast<int>(m_settings.min_inner_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (m_settings.max_inner_size) {
        geometry.max_width = static_cast<int>(m_settings.max_inner_size->width);
        geometry.max_height = static_cast<int>(m_settings.max_inner_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GdkWindowHints(hints));
    if (m_settings.center) gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    if (m_settings.position) {
        gtk_window_move(m_window, static_cast<int>(m_settings.position->x),
                        static_cast<int>(m_settings.position->y));
    }
    if (m_settings.maximized && !m_settings.fullscreen) gtk_window_maximize(m_window);
}

void Window::cover_monitor() {
    // The window goes where the desktop puts any new window, and once it is mapped there it
    // covers that monitor's whole rectangle, not its work area. So no position is asked for
    // before the first map (the window's map handler covers the monitor then): a window
    // manager would honour it and place nothing.
    if (!window_manager_places(m_window)) {
        // Nothing will place the window, and the full-screen request does nothing either: it
        // moves and sizes itself over a monitor.
        const auto monitors = monitors_of(gtk_widget_get_display(GTK_WIDGET(m_window)));
        std::optional<Rect> requested;
        if (m_settings.position) {
            requested = Rect{static_cast<std::int32_t>(m_settings.position->x),
                             static_cast<std::int32_t>(m_settings.position->y),
                             static_cast<std::int32_t>(m_settings.inner_size.width),
                             static_cast<std::int32_t>(m_settings.inner_size.height)};
        }
        if (const auto index = unplaced_monitor(monitors.areas, monitors.primary, requested)) {
            m_covered = monitors.areas[*index];
            move_over(*m_covered);
        }
    }
    gtk_window_fullscreen(m_window);
}

void Window::cover_placed_monitor() {
    if (m_covered || !m_window) return;
    const auto monitors = monitors_of(gtk_widget_get_display(GTK_WIDGET(m_window)));
    const auto index = pick_monitor(frame_of(m_window), monitors.areas);
    if (!index) return;
    m_covered = monitors.areas[*index];
    move_over(*m_covered);
}

void Window::move_over(const Rect& area) {
    // A window manager that withdraws a full-screen window may move it meanwhile, and GTK,
    // which asked for this place before, would not ask again: the hidden X window itself goes
    // back there, so that the window manager finds it over its monitor when it maps again.
    if (auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
        gdk_window && !gtk_widget_get_mapped(GTK_WIDGET(m_window))) {
        gdk_window_move_resize(gdk_window, area.x, area.y, area.width, area.height);
    }
    gtk_window_move(m_window, area.x, area.y);
    // A window that is not resizable keeps its default size as its fixed size.
    gtk_window_set_default_size(m_window, area.width, area.height);
    gtk_window_resize(m_window, area.width, area.height);
}

void Window::connect_signals() {
    auto on_destroy = +[](GtkWidget*, gpointer self) {
        guard_callback([&] {
            auto* window = static_cast<Window*>(self);
            // The native window is going: nothing may destroy it a second time.
            g_object_remove_weak_pointer(G_OBJECT(window->m_window),
                                         reinterpret_cast<gpointer*>(&window->m_window));
            window->m_window = nullptr;
            // The web view goes with it; whoever still holds this object finds both gone.
            window->m_web_view = nullptr;
            window->m_screen_saver_suspension.reset();
            const auto label = window->m_label;
            auto destroyed = window->m_environment.on_destroyed;
            destroyed(label);
        });
    };
    m_signals.emplace_back(m_window, g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this));

    // Key presses reach the page: the focus goes on into the web view whenever the window gets it.
    auto on_focus_in = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        guard_callback([&] { gtk_widget_grab_focus(GTK_WIDGET(static_cast<Window*>(self)->m_web_view)); });
        return FALSE;
    };
    m_signals.emplace_back(m_window, g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), this));

    auto on_map = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        guard_callback([&] {
            auto* window = static_cast<Window*>(self);
            if (window->m_settings.fullscreen) window->cover_placed_monitor();
            if (window->m_settings.fullscreen && !window->m_screen_saver_suspension) {
                window->m_screen_saver_suspension.emplace(
                    gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window->m_window))));
            }
        });
        return FALSE;
    };
    m_signals.emplace_back(m_window, g_signal_connect(m_window, "map-event", G_CALLBACK(on_map), this));
    auto on_unmap = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        guard_callback([&] { static_cast<Window*>(self)->m_screen_saver_suspension.reset(); });
        return FALSE;
    };
    m_signals.emplace_back(m_window, g_signal_connect(m_window, "unmap-event", G_CALLBACK(on_unmap), this));

    // A page script that closes its own window.
    auto on_close = +[](WebKitWebView*, gpointer self) {
        guard_callback([&] { static_cast<Window*>(self)->close(); });
    };
    m_signals.emplace_back(m_web_view, g_signal_connect(m_web_view, "close", G_CALLBACK(on_close), this));
    m_signals.push_back(leave_out_download_items(m_web_view));

    auto on_process_ended = +[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        guard_callback([&] {
            auto* window = static_cast<Window*>(self);
            auto ended = window->m_environment.on_page_process_ended;
            if (ended) ended(window->m_label);
        });
    };
    m_signals.emplace_back(m_web_view, g_signal_connect(m_web_view, "web-process-terminated",
                                                        G_CALLBACK(on_process_ended), this));

    auto on_load_changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        guard_callback([&] {
            auto* window = static_cast<Window*>(self);
            if (event != WEBKIT_LOAD_COMMITTED) return;
            auto started = window->m_environment.on_page_started;
            if (started) started(window->m_label);
        });
    };
    m_signals.emplace_back(m_web_view, g_signal_connect(m_web_view, "load-changed",
                                                        G_CALLBACK(on_load_changed), this));

    auto on_message = +[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        guard_callback([&] {
            auto* window = static_cast<Window*>(self);
            auto* value = webkit_javascript_result_get_js_value(result);
            // The whole text, NUL bytes included: what follows a NUL is part of the message.
            std::string text;
            if (const glib::BytesPtr bytes{jsc_value_to_string_as_bytes(value)}) {
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
                if (data) text.assign(data, size);
            }
            const char* uri = webkit_web_view_get_uri(window->m_web_view);
            auto deliver = window->m_environment.on_message;
            deliver(window->m_label, std::move(text), uri ? uri : "");
        });
    };
    auto* content = webkit_web_view_get_user_content_manager(m_web_view);
    m_signals.emplace_back(content, g_signal_connect(content, "script-message-received::casement",
                                                     G_CALLBACK(on_message), this));
}

void Window::show() {
    if (!m_window) return;
    auto* widget = GTK_WIDGET(m_window);
    if (m_covered && !gtk_widget_get_mapped(widget)) {
        // Back over the monitor it covered, or the one nearest to it should that one be gone.
        const auto monitors = monitors_of(gtk_widget_get_display(widget));
        if (const auto index = pick_monitor(*m_covered, monitors.areas)) {
            m_covered = monitors.areas[*index];
            move_over(*m_covered);
        }
    }
    gtk_widget_show(widget);
    // Showing makes the window the active one, as a freshly opened window is.
    gtk_window_present_with_time(m_window, server_time(m_window));
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
}

void Window::hide() {
    if (m_window) gtk_widget_hide(GTK_WIDGET(m_window));
}

void Window::focus() {
    if (!m_window || !gtk_widget_get_visible(GTK_WIDGET(m_window))) return;
    gtk_window_present_with_time(m_window, server_time(m_window));
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
}

void Window::close() {
    if (m_window) gtk_window_close(m_window);
}

std::optional<MonitorInfo> Window::current_monitor() const {
    if (!m_window) return std::nullopt;
    const auto monitors = monitors_of(gtk_widget_get_display(GTK_WIDGET(m_window)));
    // A hidden window comes back over the monitor it covered; where a window manager keeps
    // it meanwhile says nothing.
    const bool hidden = !gtk_widget_get_mapped(GTK_WIDGET(m_window));
    const auto picked =
        pick_monitor(hidden && m_covered ? *m_covered : frame_of(m_window), monitors.areas);
    if (!picked) return std::nullopt;
    auto* monitor = monitors.monitors[*picked];
    const char* model = gdk_monitor_get_model(monitor);
    return monitor_info_from(MonitorDescription{model ? model : "", monitors.areas[*picked],
                                                gdk_monitor_get_scale_factor(monitor)});
}

void Window::evaluate_script(const std::string& script) {
    if (!m_web_view) return;
    webkit_web_view_evaluate_javascript(m_web_view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace casement::gtk
