// SPDX-License-Identifier: MIT
#include "reply_script.h"

namespace casement {

std::string callback_function_name(std::uint64_t id) { return "_" + std::to_string(id); }

std::string script_safe_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string make_reply_script(std::uint64_t id, const nlohmann::json& value) {
    // The name is written as a JSON string, so id 42 gives "_42" with its quotes, usable both as
    // the property key and as a literal in the warning.
    const auto name = script_safe_json(callback_function_name(id));
    return "(function(){var f=window[" + name + "];if(typeof f==='function'){f(" +
           script_safe_json(value) +
           ");}else{console.warn('[casement] no callback ' + " + name +
           " + ' for this reply; the page was reloaded since the call');}})();";
}

}  // namespace casement
