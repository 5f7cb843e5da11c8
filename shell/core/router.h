// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bridge_message.h"
#include "frame_key.h"
#include "shell_module.h"

namespace casement {

/// The shell's own local origin, from which the page table is served.
inline constexpr std::string_view local_origin = "casement://localhost";

/// The command of the page-load notice that the bridge posts once per page.
inline constexpr std::string_view page_loaded_command = "__initialized";

/// Where a posted message came from: the calling window and the URL of its page.
struct PageOrigin {
    std::string window_label;
    std::string page_url;
};

/// A text that did not parse as a bridge message: reported in the page's console, unanswered.
struct ConsoleReport {
    std::string text;
    friend bool operator==(const ConsoleReport&, const ConsoleReport&) = default;
};

/// The bridge's page-load notice, for the page-load hooks; unanswered.
struct PageLoaded {
    std::string url;
    friend bool operator==(const PageLoaded&, const PageLoaded&) = default;
};

/// A message from a page whose origin may not use the bridge: `text` goes to `error`.
struct ScopeRefusal {
    CallbackId callback = 0;
    CallbackId error = 0;
    std::string text;
    friend bool operator==(const ScopeRefusal&, const ScopeRefusal&) = default;
};

/// A call of one of the compiled-in shell modules.
struct ModuleCall {
    ShellModule module;
    BridgeMessage message;
    friend bool operator==(const ModuleCall&, const ModuleCall&) = default;
};

/// A call of a shell module that is not compiled in: `text` goes to `error`.
struct NotEnabled {
    CallbackId callback = 0;
    CallbackId error = 0;
    std::string text;
    friend bool operator==(const NotEnabled&, const NotEnabled&) = default;
};

/// A plugin call; no plugin is registered, so `text` goes to `error`.
struct PluginMissing {
    CallbackId callback = 0;
    CallbackId error = 0;
    std::string text;
    friend bool operator==(const PluginMissing&, const PluginMissing&) = default;
};

/// A text posted by a frame other than the top frame of a page of the local origin: the
/// page's child frames share its bridge channel but not its bridge. Unanswered, since the
/// callbacks it names would be the top frame's.
struct FrameRefusal {
    friend bool operator==(const FrameRefusal&, const FrameRefusal&) = default;
};

/// A text with the window's frame key, posted when the window's page is not of the local origin:
/// a local document that the web view is leaving posted it after the web view's address had
/// moved on. Dropped without an answer and without a report, since a report of it would quote
/// the key.
struct StaleText {
    friend bool operator==(const StaleText&, const StaleText&) = default;
};

/// A page command for the program's command handler.
struct Command {
    BridgeMessage message;
    friend bool operator==(const Command&, const Command&) = default;
};

/// What to do with one posted message.
using RouteDecision = std::variant<ConsoleReport, PageLoaded, ScopeRefusal, FrameRefusal, StaleText,
                                   ModuleCall, NotEnabled, PluginMissing, Command>;

/// Decides, in this order: a text that does not parse is a console report; the page-load
/// notice is `PageLoaded`; a page from an origin other than `local_origin` and not among
/// `remote_origins` is refused; a message with the shell-module key is a module call or,
/// for a module that is not compiled in, `NotEnabled`; a "cmd" beginning with "plugin:" is
/// `PluginMissing`; anything else is a `Command`.
///
/// Origins are compared exactly as "scheme://host[:port]", case included, so neither
/// "casement://LOCALHOST" nor "casement://localhost:80" is the local origin.
RouteDecision route(std::string_view text, const PageOrigin& origin,
                    std::span<const std::string> remote_origins = {});

/// Decides on a text as a window's bridge channel receives it. Pages of the local origin get
/// the bridge in their top frame only, and it begins every text with the window's
/// `frame_key`: such a page's texts go to `route` without the key, and its texts without the
/// key, which another of its frames posted, are a `FrameRefusal`. A page of any other origin
/// has no bridge: its texts go to `route` whole, which refuses them, except those that begin
/// with the key, which are `StaleText`.
RouteDecision route_posted(std::string_view posted, const PageOrigin& origin,
                           const FrameKey& frame_key,
                           std::span<const std::string> remote_origins = {});

/// The "scheme://authority" part of `url`, or nothing when it has none (e.g. "about:blank").
std::optional<std::string> origin_of(std::string_view url);

/// A script that writes `text` to the page's console as an error.
std::string console_report_script(std::string_view text);

}  // namespace casement
