// SPDX-License-Identifier: MIT
#include "download_refusal.h"

#include <cstdio>

#include "shell/core/callback_guard.h"
#include "shell/core/download_notice.h"

namespace casement::gtk {

namespace {

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    guard_callback([&] {
        // Should the engine still ask where the file goes, it is told that the question is
        // answered and gets no destination: nothing is created, not even a partial file.
        auto decided = +[](WebKitDownload*, gchar*, gpointer) -> gboolean { return TRUE; };
        g_signal_connect(download, "decide-destination", G_CALLBACK(decided), nullptr);
        webkit_download_cancel(download);
        auto* request = webkit_download_get_request(download);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const auto line = download_refused_line(uri ? uri : "");
        // One write, so that another writer cannot split the line.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    });
}

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace casement::gtk
