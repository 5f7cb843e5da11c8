// SPDX-License-Identifier: MIT
#include "command_request.h"

#include "reply_script.h"

namespace casement {

ReplyPart::ReplyPart(std::shared_ptr<WindowHandle> window, CallbackId success, CallbackId error)
    : m_window(std::move(window)), m_success(success), m_error(error) {}

void ReplyPart::resolve(const Json& value) && {
    // Moving the window out leaves the part without one after it answers, while the local copy
    // keeps the window alive for the call.
    auto window = std::move(m_window);
    window->evaluate_script(make_reply_script(m_success, value));
}

void ReplyPart::reject(const Json& value) && {
    auto window = std::move(m_window);
    window->evaluate_script(make_reply_script(m_error, value));
}

// Wraps the text as a JSON string and sends it through the error callback like any other value.
void ReplyPart::reject(std::string_view text) && { std::move(*this).reject(Json(text)); }

}  // namespace casement
