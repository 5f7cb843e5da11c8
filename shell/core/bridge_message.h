// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "command_request.h"
#include "error.h"

namespace casement {

/// The key that marks a call of one of the shell's own modules; its value names the module.
inline constexpr std::string_view shell_module_key = "__casementModule";

/// Posted texts longer than this are refused without being read.
inline constexpr std::size_t max_message_bytes = 16 * 1024 * 1024;

/// Arrays and objects nested deeper than this are refused: everything that later copies or
/// writes a JSON value walks it recursively.
inline constexpr std::size_t max_message_depth = 256;

/// One message that a page posted through the bridge.
struct BridgeMessage {
    std::string cmd;
    CallbackId callback = 0;
    CallbackId error = 0;
    /// The value of the shell-module key, when the message holds it.
    std::optional<std::string> module;
    /// Every key of the message except "cmd", "callback", "error" and the shell-module key.
    Json arguments = Json::object();

    friend bool operator==(const BridgeMessage&, const BridgeMessage&) = default;
};

/// Reads one posted text: a JSON object with "cmd" (a string), "callback" and "error"
/// (unsigned integers), optionally the shell-module key (a string) and further keys as the
/// arguments. Anything else, or a text beyond the size and nesting limits, is a `Bridge`
/// error whose message says what is wrong. Never throws.
std::expected<BridgeMessage, Error> parse_bridge_message(std::string_view text);

}  // namespace casement
