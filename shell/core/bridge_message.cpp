// SPDX-License-Identifier: MIT
#include "bridge_message.h"

namespace casement {

namespace {

// Prefixes every message with "bridge message " so the fragments below read as whole sentences:
// "has no `cmd`" becomes "bridge message has no `cmd`". The kind is always Bridge.
std::unexpected<Error> failure(std::string message) {
    return std::unexpected(Error{ErrorKind::Bridge, "bridge message " + std::move(message)});
}

// The deepest nesting of arrays and objects in `text`, counted outside strings. Only a bound:
// malformed text is left to the parser.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash inside a string makes the next character literal, so in `{"a":"\"["}`
            // the escaped quote does not end the string and its bracket is not counted, giving
            // depth 1.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::expected<CallbackId, Error> callback_id(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return failure("has no `" + std::string(key) + "`");
    if (!found->is_number_unsigned()) {
        // Only "callback" and "error" are passed here: "error" takes "an", "callback" takes "a".
        const std::string article = key[0] == 'e' ? "an" : "a";
        return failure("has " + article + " `" + key + "` that is not an unsigned integer (found " +
                       found->type_name() + ")");
    }
    // The unsigned check rejects negative numbers, which the library stores as signed integers,
    // and also floats such as 1.0.
    return found->get<CallbackId>();
}

}  // namespace

std::expected<BridgeMessage, Error> parse_bridge_message(std::string_view text) {
    // The size check runs first, so an oversized text is never scanned for depth.
    if (text.size() > max_message_bytes) {
        return failure("of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                       std::to_string(max_message_bytes));
    }
    // Refused before Json::parse builds a value whose depth later recursive walks would follow.
    if (nesting_depth(text) > max_message_depth) {
        return failure("nests arrays or objects deeper than " + std::to_string(max_message_depth) +
                       " levels");
    }

    // JSON has no place for a NUL byte, not even inside a string; the parser would take the
    // first one as the end of the text and accept what comes before it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return failure("is not JSON: a NUL byte at byte " + std::to_string(nul));
    }

    Json object;
    try {
        object = Json::parse(text);
    } catch (const Json::exception& error) {
        // The library's texts start with an internal tag such as "[json.exception.parse_error.101]
        // ".
        std::string_view reason = error.what();
        // Everything up to and including the first "] " is dropped; a text without it is kept
        // whole.
        if (const auto tag_end = reason.find("] "); tag_end != std::string_view::npos) {
            reason.remove_prefix(tag_end + 2);
        }
        return failure("is not JSON: " + std::string(reason));
    }
    // Arrays, strings, numbers, booleans and null parse as JSON but are not messages.
    if (!object.is_object()) return failure("is not a JSON object");

    BridgeMessage message;
    const auto cmd = object.find("cmd");
    if (cmd == object.end()) return failure("has no `cmd`");
    if (!cmd->is_string()) return failure("has a `cmd` that is not a string");
    message.cmd = cmd->get<std::string>();

    // The callback is checked before error, so a message lacking both reports the missing
    // `callback`.
    const auto callback = callback_id(object, "callback");
    if (!callback) return std::unexpected(callback.error());
    message.callback = *callback;
    const auto error = callback_id(object, "error");
    if (!error) return std::unexpected(error.error());
    message.error = *error;

    // The module key is optional: when absent, `module` stays empty and no error is raised.
    if (const auto module = object.find(shell_module_key); module != object.end()) {
        if (!module->is_string()) {
            return failure("has a `" + std::string(shell_module_key) + "` that is not a string");
        }
        message.module = module->get<std::string>();
    }

    // The reserved keys are removed and what remains becomes the arguments:
    // {"cmd":"x","callback":1,"error":2,"path":"/a"} yields {"path":"/a"}.
    for (const auto* key : {"cmd", "callback", "error"}) object.erase(key);
    object.erase(std::string(shell_module_key));
    message.arguments = std::move(object);
    return message;
}

}  // namespace casement
