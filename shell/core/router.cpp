// SPDX-License-Identifier: MIT
#include "router.h"

#include <algorithm>

#include "reply_script.h"

namespace casement {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Scheme grammar: a letter, then letters, digits, "+", "-" or "."; "casement" passes, while "1x"
// and the empty text do not.
bool is_scheme(std::string_view text) {
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !is_alpha(text.front())) return false;
    return std::ranges::all_of(text, [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// Remote entries are reduced by `origin_of` too, so an entry written with a path still matches its
// origin, and an entry with no origin never matches; a page URL without an origin is always
// refused.
bool may_use_bridge(std::string_view page_url, std::span<const std::string> remote_origins) {
    const auto origin = origin_of(page_url);
    if (!origin) return false;
    if (*origin == local_origin) return true;
    return std::ranges::any_of(
        remote_origins, [&](const std::string& allowed) { return origin_of(allowed) == origin; });
}

std::string scope_refusal_text(const PageOrigin& origin) {
    return "the page `" + origin.page_url + "` in window `" + origin.window_label +
           "` may not use the bridge: only pages of " + std::string(local_origin) +
           " and of the configured remote origins may";
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos || !is_scheme(url.substr(0, separator))) {
        return std::nullopt;
    }
    const auto authority_begin = separator + 3;
    const auto authority_end = std::min(url.find_first_of("/?#", authority_begin), url.size());
    if (authority_end == authority_begin) return std::nullopt;
    return std::string(url.substr(0, authority_end));
}

RouteDecision route_posted(std::string_view posted, const PageOrigin& origin,
                           const FrameKey& frame_key, std::span<const std::string> remote_origins) {
    // Pages without any origin, such as "about:blank", also take this branch.
    if (origin_of(origin.page_url) != local_origin) {
        if (frame_key.begins(posted)) return StaleText{};
        return route(posted, origin, remote_origins);
    }
    const auto message = frame_key.strip(posted);
    if (!message) return FrameRefusal{};
    return route(*message, origin, remote_origins);
}

RouteDecision route(std::string_view text, const PageOrigin& origin,
                    std::span<const std::string> remote_origins) {
    // The parse error's message follows the prefix; nothing is answered.
    auto parsed = parse_bridge_message(text);
    if (!parsed)
        return ConsoleReport{"[casement] a bridge message was dropped: " + parsed.error().message};
    auto& message = *parsed;

    // Checked before the scope test, so the notice of a refused page still reaches the hooks; a
    // missing or non-string "url" falls back to the page's URL.
    if (message.cmd == page_loaded_command) {
        const auto url = message.arguments.find("url");
        return PageLoaded{url != message.arguments.end() && url->is_string()
                              ? url->get<std::string>()
                              : origin.page_url};
    }

    if (!may_use_bridge(origin.page_url, remote_origins)) {
        return ScopeRefusal{message.callback, message.error, scope_refusal_text(origin)};
    }

    if (message.module) {
        if (const auto module = compiled_in_module(*message.module)) {
            return ModuleCall{*module, std::move(message)};
        }
        return NotEnabled{message.callback, message.error,
                          "The `" + *message.module +
                              "` module is not enabled. You must enable one of its APIs in the "
                              "allowlist."};
    }

    if (message.cmd.starts_with(plugin_prefix)) {
        const auto rest = std::string_view(message.cmd).substr(plugin_prefix.size());
        // "plugin:fs|read" names "fs"; without a "|" the whole rest is the name.
        const auto name = rest.substr(0, rest.find('|'));
        return PluginMissing{message.callback, message.error,
                             "plugin " + std::string(name) + " not found"};
    }

    return Command{std::move(message)};
}

std::string console_report_script(std::string_view text) {
    // `text` becomes a JSON string, quoted and ASCII-only, so its quotes and line breaks are
    // escaped inside the call.
    return "console.error(" + script_safe_json(text) + ");";
}

}  // namespace casement
