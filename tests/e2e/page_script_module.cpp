// SPDX-License-Identifier: MIT
// A GTK module that a test loads into the real program through GTK_MODULES, so that it can run
// scripts in the overlay's page as the page's own scripts would, without changing the program.
// INKVEIL_E2E_SCRIPT_FD names an inherited socket: each line read from it is the body of an
// async function, run in the page's main world; the answer is one line back, "ok " and the
// JSON form of what it returned, or "error " and why it failed.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "shell/glib/owned.h"
#include "shell/glib/ref.h"

namespace {

using casement::glib::ErrorOut;
using casement::glib::ErrorPtr;
using casement::glib::OwnedString;
using casement::glib::Ref;
using ChildList = casement::glib::Owned<GList, &g_list_free>;

struct Channel {
    int fd = -1;
    std::string received;
};

void write_line(int fd, std::string line) {
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const auto written = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    const ChildList children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList* child = children.get(); child; child = child->next) {
        if (auto* found = find_web_view(GTK_WIDGET(child->data))) return found;
    }
    return nullptr;
}

WebKitWebView* overlay_web_view() {
    const ChildList windows(gtk_window_list_toplevels());
    for (GList* window = windows.get(); window; window = window->next) {
        if (auto* found = find_web_view(GTK_WIDGET(window->data))) return found;
    }
    return nullptr;
}

void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
    const auto* channel = static_cast<const Channel*>(data);
    ErrorPtr error;
    const auto value = Ref<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, ErrorOut(error)));
    if (!value) {
        write_line(channel->fd, "error " + casement::glib::message_of(error));
        return;
    }
    const OwnedString json(jsc_value_to_json(value.get(), 0));
    write_line(channel->fd, std::string("ok ") + (json ? json.get() : "null"));
}

void run_script(const Channel& channel, const std::string& body) {
    auto* web_view = overlay_web_view();
    if (!web_view) {
        write_line(channel.fd, "error the program has no web view");
        return;
    }
    webkit_web_view_call_async_javascript_function(
        web_view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        nullptr, &on_script_finished, const_cast<Channel*>(&channel));
}

gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    char buffer[4096];
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return G_SOURCE_REMOVE;
    channel->received.append(buffer, static_cast<std::size_t>(got));
    for (auto end = channel->received.find('\n'); end != std::string::npos;
         end = channel->received.find('\n')) {
        run_script(*channel, channel->received.substr(0, end));
        channel->received.erase(0, end + 1);
    }
    return G_SOURCE_CONTINUE;
}

bool parse_fd(std::string_view text, int& fd) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    const char* named = g_getenv("INKVEIL_E2E_SCRIPT_FD");
    auto channel = std::make_unique<Channel>();
    if (!named || !parse_fd(named, channel->fd)) return;
    // The program's own child processes get neither the module nor the socket.
    g_unsetenv("GTK_MODULES");
    g_unsetenv("INKVEIL_E2E_SCRIPT_FD");
    ::fcntl(channel->fd, F_SETFD, FD_CLOEXEC);
    // Lives as long as the process, as the module does.
    auto* kept = channel.release();
    g_unix_fd_add(kept->fd, G_IO_IN, &on_readable, kept);
}
