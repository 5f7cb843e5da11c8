// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace casement {

/// The shell's own modules that are compiled in, named as pages name them in the
/// shell-module key.
enum class ShellModule { App, Window, Shell, Event, Dialog, Notification, GlobalShortcut };

/// The module's value in the shell-module key: "App", "Window", "GlobalShortcut" and so on.
std::string_view to_string(ShellModule module);

/// The compiled-in module that `value` names, compared exactly; nothing for any other text.
std::optional<ShellModule> compiled_in_module(std::string_view value);

}  // namespace casement
