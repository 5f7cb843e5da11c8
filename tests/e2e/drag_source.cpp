// SPDX-License-Identifier: MIT
// A small window that a test drags things from, as from a file manager or a browser:
//   e2e_drag_source TITLE (--uri URI | --text TEXT)...
// Dragging from anywhere in it offers the URIs as text/uri-list and the texts as plain text.
// When a drag ends it prints "dropped" if the target took the drop, else "refused: REASON",
// each on a line of its own.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Offer {
    std::vector<std::string> uris;
    std::string text;
};

enum Target : guint { UriList, PlainText };

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint target, guint,
                      gpointer offer_data) {
    const auto& offer = *static_cast<const Offer*>(offer_data);
    if (target == UriList) {
        std::vector<gchar*> uris;
        for (const auto& uri : offer.uris) uris.push_back(const_cast<gchar*>(uri.c_str()));
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(data, uris.data());
    } else {
        gtk_selection_data_set_text(data, offer.text.c_str(), static_cast<gint>(offer.text.size()));
    }
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
    std::printf("refused: %d\n", static_cast<int>(result));
    std::fflush(stdout);
    return TRUE;  // no animation of the drag going back
}

void on_drag_end(GtkWidget*, GdkDragContext* context, gpointer) {
    if (gdk_drag_drop_succeeded(context)) {
        std::printf("dropped\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE (--uri URI | --text TEXT)...\n", argv[0]);
        return 2;
    }
    Offer offer;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--uri") {
            offer.uris.emplace_back(argv[i + 1]);
        } else if (option == "--text") {
            offer.text = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    auto* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);

    auto* targets = gtk_target_list_new(nullptr, 0);
    if (!offer.uris.empty()) gtk_target_list_add_uri_targets(targets, UriList);
    if (!offer.text.empty()) gtk_target_list_add_text_targets(targets, PlainText);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0,
                        GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    gtk_drag_source_set_target_list(area, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), &offer);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_drag_failed), nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
