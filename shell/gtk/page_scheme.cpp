// SPDX-License-Identifier: MIT
#include "page_scheme.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <vector>

#include "shell/core/callback_guard.h"
#include "shell/core/page_server.h"
#include "shell/core/router.h"
#include "shell/glib/owned.h"
#include "shell/glib/ref.h"

namespace casement::gtk {

namespace {

// Any failure of serve_page is reported to the engine as G_IO_ERROR_NOT_FOUND carrying
// serve_page's message, whatever the cause.
void answer(WebKitURISchemeRequest* request, const PageTable& table) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto answer = serve_page(table, uri ? uri : "", local_origin, stderr);
    if (!answer) {
        const glib::ErrorPtr error(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().message.c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The body moves into the stream's bytes without a copy.
    auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
    const glib::BytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body));
    // The memory stream takes its own reference to the bytes, so the BytesPtr released at the end
    // of this function does not free the body.
    const auto stream =
        glib::Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    // The declared length is the body's size in bytes, for example 1024 for a 1 KiB page.
    const auto response = glib::Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer->status),
                                          answer->reason.c_str());
    // The engine's checks (module scripts among them) read the content type, not the header.
    webkit_uri_scheme_response_set_content_type(response.get(), answer->content_type.c_str());
    // The response takes the headers over.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps a repeated header name as separate entries instead of replacing the earlier
    // one.
    for (const auto& [name, value] : answer->headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageTable> table) {
    // A heap copy of the shared pointer keeps the table alive for as long as the scheme stays
    // registered; the destroy notify passed below deletes that copy.
    auto* held = new std::shared_ptr<const PageTable>(std::move(table));
    webkit_web_context_register_uri_scheme(
        context, local_scheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            guard_callback(
                [&] { answer(request, **static_cast<std::shared_ptr<const PageTable>*>(data)); });
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<const PageTable>*>(data); });
}

}  // namespace casement::gtk
