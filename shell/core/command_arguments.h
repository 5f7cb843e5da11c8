// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace casement {

using Json = nlohmann::json;

/// An argument that a command could not take from its request; `message` is the text that
/// the page's error callback receives.
struct ArgumentError {
    std::string message;

    friend bool operator==(const ArgumentError&, const ArgumentError&) = default;
};

/// The text argument `key` of `command`: the value unchanged when it is a JSON string,
/// otherwise an error naming the key, the command and what was found instead. When
/// `arguments` is not an object, every key counts as missing.
std::expected<std::string, ArgumentError> take_string_argument(const Json& arguments,
                                                               std::string_view command,
                                                               std::string_view key);

}  // namespace casement
