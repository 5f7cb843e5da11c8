// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "window_handle.h"

namespace casement {

using Json = nlohmann::json;
using CallbackId = std::uint64_t;

/// The reply half of a page command: who to answer and through which one-shot callbacks.
/// Move-only; each reply is an rvalue member, so answering consumes the part and a request
/// cannot be answered twice.
class ReplyPart {
public:
    ReplyPart(std::shared_ptr<WindowHandle> window, CallbackId success, CallbackId error);
    ReplyPart(ReplyPart&&) noexcept = default;
    ReplyPart& operator=(ReplyPart&&) noexcept = default;
    ReplyPart(const ReplyPart&) = delete;
    ReplyPart& operator=(const ReplyPart&) = delete;
    ~ReplyPart() = default;

    /// Calls the page's success function with `value`.
    void resolve(const Json& value) &&;
    /// Calls the page's error function with `value`.
    void reject(const Json& value) &&;
    /// Calls the page's error function with `text` as a JSON string.
    void reject(std::string_view text) &&;
    void reject(const std::string& text) && { std::move(*this).reject(std::string_view(text)); }
    void reject(const char* text) && { std::move(*this).reject(std::string_view(text)); }

    const WindowHandle& window() const { return *m_window; }
    CallbackId success_id() const { return m_success; }
    CallbackId error_id() const { return m_error; }

private:
    std::shared_ptr<WindowHandle> m_window;
    CallbackId m_success;
    CallbackId m_error;
};

/// The message half of a page command: the calling window, the name and the arguments
/// (every key of the message except "cmd", "callback", "error" and the module key).
struct MessagePart {
    std::shared_ptr<WindowHandle> window;
    std::string command;
    Json arguments;
};

/// One page command as the host's command handler receives it, moved in whole.
struct CommandRequest {
    MessagePart message;
    ReplyPart reply;
};

}  // namespace casement
