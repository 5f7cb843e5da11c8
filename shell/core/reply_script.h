// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace casement {

/// The page-side name of the bridge callback with id `id`: a property of `window`.
std::string callback_function_name(std::uint64_t id);

/// A script that calls the page's callback `id` with `value`, or leaves a console warning when
/// that function is gone (the page was reloaded meanwhile). The value is written as ASCII-only
/// JSON, so nothing it holds can change what the script does.
std::string make_reply_script(std::uint64_t id, const nlohmann::json& value);

/// `value` as JSON text that is safe inside a script: ASCII only, invalid UTF-8 replaced.
std::string script_safe_json(const nlohmann::json& value);

}  // namespace casement
