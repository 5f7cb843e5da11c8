// SPDX-License-Identifier: MIT
#include "modules.h"

#include <cstdint>
#include <optional>

namespace casement {

namespace {

// A std::string converts to both `reject` overloads; the answers here are texts.
void refuse(ReplyPart reply, const std::string& text) {
    std::move(reply).reject(std::string_view(text));
}

// Names an operation as the module's name followed by its command in backticks; argument errors
// embed it.
std::string operation_name(const ModuleCall& call) {
    return std::string(to_string(call.module)) + " `" + call.message.cmd + "`";
}

// A missing "path" for "open" gives "invalid args `path` for ", then the module name and "`open`:
// missing required key".
std::string argument_error(const ModuleCall& call, std::string_view key, std::string_view wanted) {
    return "invalid args `" + std::string(key) + "` for " + operation_name(call) + ": " +
           std::string(wanted);
}

// A string argument, or the text of the argument error.
std::expected<std::string, std::string> text_argument(const ModuleCall& call,
                                                      std::string_view key) {
    const auto& arguments = call.message.arguments;
    // An absent key and a wrong type get separate texts, so the page can tell which went wrong.
    const auto found = arguments.find(key);
    if (found == arguments.end()) {
        return std::unexpected(argument_error(call, key, "missing required key"));
    }
    if (!found->is_string()) {
        return std::unexpected(argument_error(
            call, key, std::string("expected a string, found ") + found->type_name()));
    }
    return found->get<std::string>();
}

// A string argument that may be absent or null.
std::expected<std::optional<std::string>, std::string> optional_text_argument(
    const ModuleCall& call, std::string_view key) {
    const auto& arguments = call.message.arguments;
    const auto found = arguments.find(key);
    // Absent and explicit null both mean not given; any other value must be a string, so a number
    // under "label" is refused, not ignored.
    if (found == arguments.end() || found->is_null()) return std::nullopt;
    return text_argument(call, key);
}

// A page callback id: a whole number from 0 up.
std::expected<CallbackId, std::string> callback_argument(const ModuleCall& call,
                                                         std::string_view key) {
    const auto& arguments = call.message.arguments;
    const auto found = arguments.find(key);
    // Unsigned integers pass outright and signed ones only from 0; -1, 2.5 or "3" all get the same
    // refusal.
    if (found != arguments.end() && found->is_number_integer() &&
        (found->is_number_unsigned() || found->get<std::int64_t>() >= 0)) {
        return found->get<CallbackId>();
    }
    return std::unexpected(argument_error(call, key, "expected a callback id"));
}

std::string no_such_operation(const ModuleCall& call) {
    return "the " + std::string(to_string(call.module)) + " module has no operation `" +
           call.message.cmd + "`";
}

void run_app(const ModuleCall& call, ReplyPart reply, const ModuleEnvironment& environment) {
    const auto& cmd = call.message.cmd;
    // Both App answers come straight from the environment; no arguments are read.
    if (cmd == "getName") return std::move(reply).resolve(environment.app_name);
    if (cmd == "getVersion") return std::move(reply).resolve(environment.app_version);
    refuse(std::move(reply), no_such_operation(call));
}

void run_window(const ModuleCall& call, ReplyPart reply, const WindowHandle& window,
                ShellServices& services) {
    // The label is read before the command is matched, so a mistyped label is reported even for an
    // unknown command.
    const auto label = optional_text_argument(call, "label");
    if (!label) return refuse(std::move(reply), label.error());
    // Without a label the calling window's own label is the target.
    const auto target = label->value_or(window.label());

    using Operation = void (ShellServices::*)(const std::string&);
    // Each of these four takes only the target label and is answered with null as soon as the
    // service call returns.
    const std::pair<std::string_view, Operation> operations[] = {
        {"show", &ShellServices::show},
        {"hide", &ShellServices::hide},
        {"setFocus", &ShellServices::set_focus},
        {"close", &ShellServices::close},
    };
    for (const auto& [name, operation] : operations) {
        if (call.message.cmd == name) {
            (services.*operation)(target);
            return std::move(reply).resolve(nullptr);
        }
    }

    if (call.message.cmd == "currentMonitor") {
        const auto monitor = services.current_monitor(target);
        if (!monitor) return refuse(std::move(reply), monitor.error().message);
        // Two levels: an outer error refuses, an empty inner value means no monitor and answers
        // null, otherwise the page gets the MonitorInfo's JSON form.
        return std::move(reply).resolve(*monitor ? to_json(**monitor) : Json(nullptr));
    }
    refuse(std::move(reply), no_such_operation(call));
}

void run_global_shortcut(const ModuleCall& call, ReplyPart reply,
                         std::shared_ptr<WindowHandle> window, ShellServices& services) {
    const auto& cmd = call.message.cmd;
    // The command is checked before any argument, so an unknown command gets the no-such-operation
    // text rather than an argument error.
    if (cmd != "register" && cmd != "unregister") {
        return refuse(std::move(reply), no_such_operation(call));
    }
    const auto shortcut = text_argument(call, "shortcut");
    if (!shortcut) return refuse(std::move(reply), shortcut.error());

    std::expected<void, Error> outcome;
    if (cmd == "register") {
        // "handler" is required only for "register"; "unregister" never reads it.
        const auto handler = callback_argument(call, "handler");
        if (!handler) return refuse(std::move(reply), handler.error());
        outcome = services.register_shortcut(*shortcut, std::move(window), *handler);
    } else {
        outcome = services.unregister_shortcut(*shortcut, std::move(window));
    }
    if (!outcome) return refuse(std::move(reply), outcome.error().message);
    std::move(reply).resolve(nullptr);
}

void run_shell(const ModuleCall& call, ReplyPart reply, ShellServices& services,
               const ModuleEnvironment& environment) {
    // Arguments are read in order, so a missing "path" is reported before a mistyped "with".
    if (call.message.cmd != "open") return refuse(std::move(reply), no_such_operation(call));
    const auto path = text_argument(call, "path");
    if (!path) return refuse(std::move(reply), path.error());
    const auto with = optional_text_argument(call, "with");
    if (!with) return refuse(std::move(reply), with.error());

    // Nothing is opened that the open-link check refuses.
    const auto allowed = environment.check_open
                             ? environment.check_open(*path)
                             : std::expected<void, Error>(std::unexpected(
                                   Error{ErrorKind::Scope,
                                         "shell error: failed to open: no open-link check is set"}));
    // The check's refusal is the page's whole error text.
    if (!allowed) return refuse(std::move(reply), allowed.error().message);
    // Reached only after check_open accepted the path; an absent or null "with" is passed on as an
    // empty optional.
    const auto opened = services.open_uri(*path, *with);
    if (!opened) return refuse(std::move(reply), opened.error().message);
    std::move(reply).resolve(nullptr);
}

}  // namespace

void run_module_call(const ModuleCall& call, ReplyPart reply, std::shared_ptr<WindowHandle> window,
                     ShellServices& services, const ModuleEnvironment& environment) {
    // Event, Dialog and Notification leave the switch and fall to the not-supported refusal below,
    // as does any value no case names.
    switch (call.module) {
        case ShellModule::App:
            return run_app(call, std::move(reply), environment);
        case ShellModule::Window:
            // Window calls dereference `window`, so it must not be null for them.
            return run_window(call, std::move(reply), *window, services);
        case ShellModule::GlobalShortcut:
            return run_global_shortcut(call, std::move(reply), std::move(window), services);
        case ShellModule::Shell:
            return run_shell(call, std::move(reply), services, environment);
        case ShellModule::Event:
        case ShellModule::Dialog:
        case ShellModule::Notification:
            break;
    }
    refuse(std::move(reply), "the " + std::string(to_string(call.module)) + " module's `" +
                                 call.message.cmd + "` is not supported by this shell");
}

}  // namespace casement
