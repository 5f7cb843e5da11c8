// SPDX-License-Identifier: MIT
#include "router.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "fault.h"
#include "reply_script.h"

namespace casement {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool is_scheme(std::string_view text) {
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !is_alpha(text.front())) return false;
    return std::ranges::all_of(text, [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

bool may_use_bridge(std::string_view page_url, std::span<const std::string> remote_origins) {
    const auto origin = origin_of(page_url);
    if (!origin) return false;
    if (*origin == local_origin) return true;
    return std::ranges::any_of(
        remote_origins, [&](const std::string& allowed) { return origin_of(allowed) == origin; });
}

// Compares in a time that does not tell how much of the key a guess got right.
bool same_key(std::string_view given, std::string_view key) {
    if (given.size() != key.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    }
    return difference == 0;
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

std::string make_frame_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno != EINTR) throw Fault("the system's random source failed");
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (const auto byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 0xF];
    }
    return key;
}

RouteDecision route_posted(std::string_view posted, const PageOrigin& origin,
                           std::string_view frame_key,
                           std::span<const std::string> remote_origins) {
    if (origin_of(origin.page_url) != local_origin) return route(posted, origin, remote_origins);
    if (posted.size() < frame_key.size() ||
        !same_key(posted.substr(0, frame_key.size()), frame_key)) {
        return FrameRefusal{};
    }
    return route(posted.substr(frame_key.size()), origin, remote_origins);
}

RouteDecision route(std::string_view text, const PageOrigin& origin,
                    std::span<const std::string> remote_origins) {
    auto parsed = parse_bridge_message(text);
    if (!parsed)
        return ConsoleReport{"[casement] a bridge message was dropped: " + parsed.error().message};
    auto& message = *parsed;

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
        const auto name = rest.substr(0, rest.find('|'));
        return PluginMissing{message.callback, message.error,
                             "plugin " + std::string(name) + " not found"};
    }

    return Command{std::move(message)};
}

std::string console_report_script(std::string_view text) {
    return "console.error(" + script_safe_json(text) + ");";
}

}  // namespace casement
