// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "command_request.h"
#include "error.h"
#include "router.h"
#include "shell_services.h"
#include "window_handle.h"

namespace casement {

/// What the App and Shell modules read from the application; built once and shared
/// read-only by every call.
struct ModuleEnvironment {
    /// The App module's answer to "getName".
    std::string app_name;
    /// The App module's answer to "getVersion", e.g. "1.2.0".
    std::string app_version;
    /// Vets a target of the Shell module's "open" before anything is opened.
    std::function<std::expected<void, Error>(std::string_view target)> check_open;
};

/// Carries out one call of a compiled-in shell module and answers it through `reply`,
/// exactly once. Runs on a worker thread; `window` is the calling window.
///
/// - App: "getName", "getVersion".
/// - Window: "show", "hide", "setFocus", "close" (queued, answered with null at once) and
///   "currentMonitor" (a `MonitorInfo` or null), for the window named by the "label"
///   argument, else the calling window.
/// - GlobalShortcut: "register" ("shortcut", and "handler", the page callback for presses)
///   and "unregister" ("shortcut"), answered with null.
/// - Shell: "open" ("path", optional "with"), vetted by the environment's `check_open`.
/// - Event, Dialog, Notification: every operation is refused as not supported.
///
/// An unknown operation or a missing or mistyped argument is refused with a text saying so.
void run_module_call(const ModuleCall& call, ReplyPart reply, std::shared_ptr<WindowHandle> window,
                     ShellServices& services, const ModuleEnvironment& environment);

}  // namespace casement
