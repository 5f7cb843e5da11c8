// SPDX-License-Identifier: MIT
#include "shell_module.h"

#include <array>

namespace casement {

namespace {

// The modules `compiled_in_module` searches; one named by `to_string` but left out here is never
// found.
constexpr std::array modules{
    ShellModule::App,    ShellModule::Window,       ShellModule::Shell,          ShellModule::Event,
    ShellModule::Dialog, ShellModule::Notification, ShellModule::GlobalShortcut,
};

}  // namespace

std::string_view to_string(ShellModule module) {
    switch (module) {
        case ShellModule::App:
            return "App";
        case ShellModule::Window:
            return "Window";
        case ShellModule::Shell:
            return "Shell";
        case ShellModule::Event:
            return "Event";
        case ShellModule::Dialog:
            return "Dialog";
        case ShellModule::Notification:
            return "Notification";
        case ShellModule::GlobalShortcut:
            return "GlobalShortcut";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer.
    return "Unknown";
}

std::optional<ShellModule> compiled_in_module(std::string_view value) {
    // Linear, exact and case-sensitive: "App" finds App, "app" finds nothing.
    for (const auto module : modules) {
        if (to_string(module) == value) return module;
    }
    return std::nullopt;
}

}  // namespace casement
