// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "shell/core/app_context.h"
#include "shell/core/command_request.h"
#include "shell/core/error.h"

namespace casement {

class App;
struct ShellState;

/// The program's handler for every page command that none of the shell's own routes takes.
/// Called on the main thread; it owns the request from then on.
using CommandHandler = std::function<void(CommandRequest request)>;
/// Run once with the built application, after every window exists and before the loop runs.
using SetupStep = std::function<std::expected<void, Error>(App& app)>;

/// What the event loop tells the program's callback.
enum class RunEvent { Ready, ExitRequested, Exit };
using RunEventHandler = std::function<void(RunEvent event)>;

/// Collects the program's callbacks, then builds the application from an `AppContext`.
class Builder {
public:
    /// The shell's defaults: a command handler that answers every name as not found, and a
    /// set-up step that does nothing.
    Builder();

    Builder& set_command_handler(CommandHandler handler);
    Builder& set_setup_step(SetupStep step);

    /// Creates the event loop on the calling thread (which must be the main thread), the
    /// windows with their web views, and runs the set-up step.
    std::expected<App, Error> build(AppContext context) &&;

private:
    CommandHandler m_command_handler;
    SetupStep m_setup_step;
};

/// The built application: its windows, its event loop and the shell's state.
class App {
public:
    explicit App(std::unique_ptr<ShellState> state);
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    /// Runs the event loop on the main thread until the last window is gone, then flushes
    /// standard output and ends the process with exit code 0.
    [[noreturn]] void run(RunEventHandler handler) &&;

    ShellState& state() { return *m_state; }

private:
    std::unique_ptr<ShellState> m_state;
};

}  // namespace casement
