// SPDX-License-Identifier: MIT
#include <csignal>
#include <source_location>

#include "app_context.h"
#include "commands/command_handler.h"
#include "shell/core/callback_guard.h"
#include "shell/core/fault.h"
#include "shell/gtk/application.h"

namespace {

std::expected<void, casement::Error> setup_step(casement::App&) { return {}; }

[[noreturn]] void start() {
    casement::Builder builder;
    builder.set_command_handler(&inkveil::command_handler);
    builder.set_setup_step(&setup_step);
    auto context = inkveil::build_app_context();
    if (!context) {
        casement::stop_process("the application context could not be built: " + context.error().debug(),
                               std::source_location::current());
    }
    auto app = std::move(builder).build(std::move(*context));
    if (!app) {
        casement::stop_process("error while running the application: " + app.error().debug(),
                               std::source_location::current());
    }
    std::move(*app).run([](casement::RunEvent) {});
}

}  // namespace

int main() {
    casement::set_current_thread_name("main");
    // A closed standard output must fail the write that meets it, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    casement::guard_callback([] { start(); });
}
