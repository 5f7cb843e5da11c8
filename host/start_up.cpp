// SPDX-License-Identifier: MIT
#include "host/start_up.h"

#include <csignal>
#include <source_location>
#include <utility>

#include "host/app_context.h"
#include "host/commands/command_handler.h"
#include "shell/core/callback_guard.h"
#include "shell/core/fault.h"

namespace inkveil {

namespace {

casement::CommandHandler command_handler_with(
    std::map<std::string, casement::CommandHandler, std::less<>> extra_commands) {
    if (extra_commands.empty()) return &command_handler;
    return [extra = std::move(extra_commands)](casement::CommandRequest request) {
        if (const auto found = extra.find(request.message.command); found != extra.end()) {
            found->second(std::move(request));
            return;
        }
        command_handler(std::move(request));
    };
}

[[noreturn]] void start(StartUpOptions options) {
    // The builder's own set-up step, which does nothing, is the program's.
    casement::Builder builder;
    builder.set_command_handler(command_handler_with(std::move(options.extra_commands)));
    auto context = build_app_context();
    if (!context) {
        casement::stop_process(
            "the application context could not be built: " + context.error().debug(),
            std::source_location::current());
    }
    if (options.page_table) context->page_table = std::move(options.page_table);
    auto app = std::move(builder).build(std::move(*context));
    if (!app) {
        casement::stop_process("error while running the application: " + app.error().debug(),
                               std::source_location::current());
    }
    std::move(*app).run([](casement::RunEvent) {});
}

}  // namespace

[[noreturn]] void start_up(StartUpOptions options) {
    casement::set_current_thread_name("main");
    // A closed standard output must fail the write that meets it, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    casement::guard_callback([&] { start(std::move(options)); });
    // The guard returns only what its body returns, and `start` never returns.
    std::unreachable();
}

}  // namespace inkveil
