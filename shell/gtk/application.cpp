// SPDX-License-Identifier: MIT
#include "application.h"

#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>

#include "bridge_dispatch.h"
#include "page_scheme.h"
#include "page_window_handle.h"
#include "shell/core/bridge_script.h"
#include "shell/core/callback_guard.h"
#include "shell/core/fault.h"
#include "shell/core/router.h"
#include "shell/core/window_settings.h"
#include "shell_services_impl.h"
#include "shell_state.h"
#include "web_context.h"

namespace casement {

namespace {

bool on_process_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

void reject_as_not_found(CommandRequest request) {
    std::move(request.reply).reject("command " + request.message.command + " not found");
}

/// The page of window `label` is gone, replaced by a new document or with its process: its hot
/// keys go with it, and what it asked for that is still on its way no longer speaks for the
/// window, which gets a new handle for the page that comes next.
void forget_page(ShellState& state, const std::string& label) {
    state.hot_keys->ungrab_owned_by(label);
    if (auto window = state.window(label)) {
        state.handles[label] = std::make_shared<gtk::PageWindowHandle>(label, window, *state.proxy);
    }
}

/// A page whose process ended leaves a window that shows nothing and answers no key: hide it,
/// forget the page and load the start page again. A page that keeps ending is a fault.
void restart_page(ShellState& state, const std::string& label) {
    constexpr auto window_of_time = std::chrono::minutes(1);
    constexpr std::size_t restarts_allowed = 3;
    auto& ends = state.page_process_ends[label];
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(ends, [&](auto when) { return now - when > window_of_time; });
    ends.push_back(now);
    if (ends.size() > restarts_allowed) {
        stop_process("the page of window `" + label + "` ended " + std::to_string(ends.size()) +
                         " times within a minute",
                     std::source_location::current());
    }
    std::fputs(("the page of window `" + label + "` ended; loading it again\n").c_str(), stderr);
    forget_page(state, label);
    if (auto window = state.window(label)) {
        window->hide();
        window->load_start_page();
    }
}

std::expected<void, Error> prepare_window(ShellState& state, PendingWindow pending,
                                          const std::vector<std::string>& labels) {
    const auto& context = *state.context;
    if (!pending.window.icon && context.default_window_icon) {
        pending.window.icon = context.default_window_icon;
    }
    if (pending.window.icon) {
        if (auto valid = validate_icon(*pending.window.icon); !valid) return std::unexpected(valid.error());
    }

    gtk::WindowEnvironment environment;
    environment.web_context = state.web_context.get();
    if (context.config.build.bridge_injection) {
        environment.init_scripts.push_back(
            make_init_script(labels, pending.label, environment.frame_key));
        // The bridge is given only to pages of the shell's own origin.
        environment.init_script_pages.push_back(std::string(local_origin) + "/*");
    }
    environment.start_url = start_url(pending.webview.url, local_origin);
    environment.on_message = [&state](const std::string& label, std::string text, std::string page_url) {
        dispatch_page_message(state, label, std::move(text), std::move(page_url));
    };
    environment.on_destroyed = [&state](const std::string& label) {
        state.handles.erase(label);
        state.windows.erase(label);
        if (state.windows.empty()) {
            if (state.on_event) state.on_event(RunEvent::ExitRequested);
            g_main_loop_quit(state.loop);
        }
    };

    environment.on_page_started = [&state](const std::string& label) { forget_page(state, label); };
    environment.on_page_process_ended = [&state](const std::string& label) {
        restart_page(state, label);
    };

    auto window = gtk::Window::create(pending, std::move(environment));
    if (!window) return std::unexpected(window.error());
    state.handles[pending.label] =
        std::make_shared<gtk::PageWindowHandle>(pending.label, *window, *state.proxy);
    state.windows[pending.label] = std::move(*window);
    return {};
}

}  // namespace

Builder::Builder() : m_command_handler(&reject_as_not_found), m_setup_step([](App&) -> std::expected<void, Error> { return {}; }) {}

Builder& Builder::set_command_handler(CommandHandler handler) {
    m_command_handler = std::move(handler);
    return *this;
}

Builder& Builder::set_setup_step(SetupStep step) {
    m_setup_step = std::move(step);
    return *this;
}

std::expected<App, Error> Builder::build(AppContext context) && {
    auto state = std::make_unique<ShellState>();
    state->context = std::make_shared<const AppContext>(std::move(context));
    state->command_handler = std::move(m_command_handler);
    const auto& config = state->context->config;

    std::vector<PendingWindow> pending;
    for (const auto& definition : config.app.windows) {
        auto window = make_pending_window(definition);
        if (!window) return std::unexpected(window.error());
        pending.push_back(std::move(*window));
    }

    if (!on_process_main_thread()) throw Fault("the event loop must be created on the main thread");
    // Both parts of the windows' WM_CLASS are the identifier, which docks match to the desktop
    // entry and icon of that name. gtk_init derives the class from the program name afresh, with
    // a capital first letter, so the class is set once it has run.
    g_set_prgname(config.app.identifier.c_str());
    // A Wayland session still has XWayland: the hot key and the screen saver need X.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        return std::unexpected(Error{ErrorKind::Display,
                                     std::string("cannot open the X display ") +
                                         (display && *display ? display : "(DISPLAY is not set)")});
    }
    gdk_set_program_class(config.app.identifier.c_str());
    state->loop = g_main_loop_new(nullptr, FALSE);
    state->proxy = std::make_unique<gtk::MainLoopProxy>();
    state->hot_keys = std::make_unique<x11::HotKeyGrabber>(gdk_display_get_default());
    state->services = std::make_unique<gtk::GtkShellServices>(*state);
    const auto& package = state->context->package_info;
    state->modules = ModuleEnvironment{package.name, to_string(package.version),
                                       [scope = state->context->shell_scope](std::string_view target) {
                                           return scope.check_open(target);
                                       }};

    auto profile = gtk::prepare_profile_folder(config.app.identifier);
    if (!profile) return std::unexpected(profile.error());
    state->web_context = gtk::create_web_context(*profile, state->context->page_table);

    std::vector<std::string> labels;
    for (const auto& window : pending) labels.push_back(window.label);
    for (auto& window : pending) {
        if (auto prepared = prepare_window(*state, std::move(window), labels); !prepared) {
            return std::unexpected(prepared.error());
        }
    }

    App app(std::move(state));
    if (auto set_up = m_setup_step(app); !set_up) return std::unexpected(set_up.error());
    return app;
}

App::App(std::unique_ptr<ShellState> state) : m_state(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

void App::run(RunEventHandler handler) && {
    m_state->on_event = std::move(handler);
    if (m_state->on_event) m_state->on_event(RunEvent::Ready);
    if (!m_state->windows.empty()) g_main_loop_run(m_state->loop);
    if (m_state->on_event) m_state->on_event(RunEvent::Exit);
    // Nothing is torn down: the process ends here, with what commands wrote already out.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace casement
