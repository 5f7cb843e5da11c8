// SPDX-License-Identifier: MIT
#include "bridge_dispatch.h"

#include <variant>

#include "shell/core/modules.h"
#include "shell/core/router.h"
#include "shell/core/task_runtime.h"
#include "shell_state.h"

namespace casement {

namespace {

// Lets std::visit take one lambda per alternative of the routing decision; every alternative needs
// a matching case or the call fails to compile.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

}  // namespace

void dispatch_page_message(ShellState& state, const std::string& label, std::string text,
                           std::string page_url) {
    // When the window or its handle is no longer in the state, the message is dropped and the page
    // gets no reply.
    auto window = state.window(label);
    auto handle = state.handle(label);
    if (!window || !handle) return;
    // The decision depends on the text, the page's label and URL, the window's frame key and the
    // configured remote origins, and is one of the cases visited below.
    auto decision = route_posted(text, PageOrigin{label, std::move(page_url)}, window->frame_key(),
                                 state.context->config.app.security.remote_origins);
    // Each refusal rejects the page's callback pair with the refusal's text as the reason.
    auto reject = [&](CallbackId callback, CallbackId error, std::string_view reason) {
        ReplyPart(handle, callback, error).reject(reason);
    };
    std::visit(
        Overloaded{
            [&](const ConsoleReport& report) {
                window->evaluate_script(console_report_script(report.text));
            },
            [](const PageLoaded&) {},
            [](const StaleText&) {},
            [&](const FrameRefusal&) {
                window->evaluate_script(console_report_script(
                    "[casement] a bridge message from a frame other than the page's top frame was "
                    "refused"));
            },
            [&](const ScopeRefusal& refusal) {
                reject(refusal.callback, refusal.error, refusal.text);
            },
            [&](const NotEnabled& refusal) {
                reject(refusal.callback, refusal.error, refusal.text);
            },
            [&](const PluginMissing& refusal) {
                reject(refusal.callback, refusal.error, refusal.text);
            },
            [&](ModuleCall& call) {
                // The reply is built from call.message before the capture below moves call into
                // the task; in the other order it would read a moved-from message.
                ReplyPart reply(handle, call.message.callback, call.message.error);
                // The detached task runs off the main thread and holds state by reference, so
                // ShellState and its services and modules must outlive every spawned call.
                task_runtime()
                    .spawn([call = std::move(call), reply = std::move(reply), handle, &state]() mutable {
                        run_module_call(call, std::move(reply), handle, *state.services, state.modules);
                    })
                    .detach();
            },
            [&](Command& command) {
                auto& message = command.message;
                // The command name and arguments are moved out of the decision, which is not read
                // again after this case.
                CommandRequest request{MessagePart{handle, std::move(message.cmd), std::move(message.arguments)},
                                       ReplyPart(handle, message.callback, message.error)};
                // Called synchronously on the main thread; from here the handler owns the request
                // and its reply.
                state.command_handler(std::move(request));
            },
        },
        decision);
}

}  // namespace casement
