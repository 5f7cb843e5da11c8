// SPDX-License-Identifier: MIT
#include "bridge_script.h"

#include <nlohmann/json.hpp>

#include "reply_script.h"

namespace casement {

namespace embedded {
// Generated at build time from bridge.js.
extern const std::string_view bridge_js;
}  // namespace embedded

namespace {
// The token in the embedded script that bridge_script_for swaps for the window's frame key.
constexpr std::string_view frame_key_placeholder = "@CASEMENT_FRAME_KEY@";
}  // namespace

std::string_view bridge_script() {
    return embedded::bridge_js;
}

std::string bridge_script_for(const FrameKey& frame_key) {
    std::string script(bridge_script());
    // Only the first occurrence of the placeholder is replaced.
    script.replace(script.find(frame_key_placeholder), frame_key_placeholder.size(),
                   frame_key.text());
    return script;
}

std::string make_metadata_script(const std::vector<std::string>& labels,
                                 std::string_view own_label) {
    auto windows = nlohmann::json::array();
    // Each label becomes an object of its own, {"label": ...}, matching the shape of
    // currentWindow.
    for (const auto& label : labels) windows.push_back({{"label", label}});
    const nlohmann::json metadata{{"windows", std::move(windows)},
                                  {"currentWindow", {{"label", own_label}}}};
    // The own-property check makes a second run in the same page do nothing, so the first
    // definition stays. The freezes make the window list, its entries and currentWindow read-only.
    // defineProperty with only a value leaves the property neither writable nor configurable.
    return "(() => {\n"
           "  if (Object.prototype.hasOwnProperty.call(window, '__CASEMENT_METADATA__')) return;\n"
           "  const metadata = " +
           script_safe_json(metadata) +
           ";\n"
           "  metadata.windows.forEach(Object.freeze);\n"
           "  Object.freeze(metadata.windows);\n"
           "  Object.freeze(metadata.currentWindow);\n"
           "  Object.defineProperty(window, '__CASEMENT_METADATA__', { value: "
           "Object.freeze(metadata) });\n"
           "})();\n";
}

std::string make_init_script(const std::vector<std::string>& labels, std::string_view own_label,
                             const FrameKey& frame_key) {
    // The metadata comes first, so it is already defined when the bridge script runs.
    return make_metadata_script(labels, own_label) + bridge_script_for(frame_key);
}

}  // namespace casement
