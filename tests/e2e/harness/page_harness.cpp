// SPDX-License-Identifier: MIT
#include "page_harness.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <latch>

#include "host/app_context.h"
#include "host/commands/command_handler.h"
#include "main_loop_pump.h"
#include "shell/core/callback_guard.h"
#include "shell/core/router.h"
#include "shell/core/task_runtime.h"
#include "shell/glib/owned.h"
#include "shell/glib/ref.h"
#include "shell/gtk/shell_state.h"

namespace inkveil::e2e {

namespace {

using namespace std::chrono_literals;
using casement::glib::ErrorOut;
using casement::glib::ErrorPtr;
using casement::glib::OwnedString;

// Any text that contains "://" counts as absolute; "index.html" is a page path.
bool is_absolute_url(std::string_view page) {
    return page.find("://") != std::string_view::npos;
}

casement::WindowUrl window_url(std::string_view page) {
    if (is_absolute_url(page)) return casement::ExternalUrl{std::string(page)};
    return casement::PagePath{std::string(page)};
}

/// One script run, shared by the waiting harness and the completion callback, which may
/// come after the harness has given up waiting.
struct ScriptRun {
    // Set by the completion callback; the harness's wait polls it between loop iterations.
    bool done = false;
    std::expected<Json, std::string> result;
};

using JavascriptFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

// Passed to WebKit as the callback's data and owned by the callback, which deletes it; `finish` is
// the finish function that matches the call that started the script.
struct ScriptCompletion {
    std::shared_ptr<ScriptRun> run;
    JavascriptFinish finish;
};

// Undefined has no JSON text, so it is mapped to null first. Example: a script ending in `({a:
// 1})` gives {"a":1}.
std::expected<Json, std::string> json_of(JSCValue* value) {
    if (jsc_value_is_undefined(value)) return Json(nullptr);
    OwnedString text(jsc_value_to_json(value, 0));
    if (!text) return std::unexpected("the script's value has no JSON form");
    // The third argument turns off exceptions: malformed text yields a discarded value instead of
    // throwing.
    auto parsed = Json::parse(text.get(), nullptr, false);
    if (parsed.is_discarded())
        return std::unexpected("the script's value is not JSON: " + std::string(text.get()));
    return parsed;
}

// Runs from the main loop, possibly after the harness stopped waiting; the shared ScriptRun keeps
// the result's storage alive until both sides have dropped it.
void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
    casement::guard_callback([&] {
        // Takes ownership first, so the completion is deleted on every path out of the lambda.
        std::unique_ptr<ScriptCompletion> completion(static_cast<ScriptCompletion*>(data));
        ErrorPtr error;
        const auto value = casement::glib::Ref<JSCValue>::adopt(
            completion->finish(WEBKIT_WEB_VIEW(source), result, ErrorOut(error)));
        // A null value means finish failed and filled `error`; a cancelled wait ends here too.
        if (value) {
            completion->run->result = json_of(value.get());
        } else {
            completion->run->result = std::unexpected(casement::glib::message_of(error));
        }
        completion->run->done = true;
    });
}

}  // namespace

// `arrived` counts the workers that have entered a holding task; `release` is a one-count latch
// that frees all of them at once.
struct HeldWorkers::Barrier {
    std::atomic<unsigned> arrived{0};
    std::latch release{1};
};

std::expected<HeldWorkers, std::string> HeldWorkers::hold(Deadline deadline) {
    auto& runtime = casement::task_runtime();
    const unsigned workers = runtime.worker_count();
    HeldWorkers held(std::make_shared<Barrier>());
    // One task per worker: each blocks on the latch, so no worker can take a second one.
    for (unsigned i = 0; i < workers; ++i) {
        runtime
            .spawn([barrier = held.m_barrier] {
                ++barrier->arrived;
                // Wakes the main context so the pump below checks the count again now, not only
                // when its deadline timer fires.
                g_main_context_wakeup(nullptr);
                // Blocks this worker until release, or the destructor, counts the latch down.
                barrier->release.wait();
            })
            .detach();
    }
    // Tasks queued before wait on the main thread to finish: the loop runs meanwhile.
    if (!pump_until([&] { return held.m_barrier->arrived.load() == workers; }, deadline)) {
        // Returning the error destroys `held`, whose destructor frees the workers already held.
        return std::unexpected("the shell's workers did not all come free in time");
    }
    return held;
}

HeldWorkers::~HeldWorkers() { release(); }

// The first call takes the barrier out and counts the latch down; a released or moved-from object
// has a null barrier and does nothing.
void HeldWorkers::release() {
    if (m_barrier) std::exchange(m_barrier, nullptr)->release.count_down();
}

bool wait_for_idle_workers(Deadline deadline) {
    // The runtime takes tasks in FIFO order: once every worker is in a task of ours, every
    // task queued before has ended.
    return HeldWorkers::hold(deadline).has_value();
}

// Replaces the first window of the real configuration's page and shape with the test's page and a
// plain 800x600 window, then builds the application with the real command handler.
std::expected<std::unique_ptr<PageHarness>, std::string> PageHarness::open(std::string_view page) {
    auto context = build_app_context();
    if (!context) return std::unexpected("the application context: " + context.error().debug());
    auto& windows = context->config.app.windows;
    if (windows.empty()) return std::unexpected("the configuration defines no window");
    auto& definition = windows.front();
    definition.url = window_url(page);
    definition.fullscreen = false;
    definition.transparent = false;
    definition.visible = true;
    definition.resizable = true;
    definition.width = 800;
    definition.height = 600;
    // Copied because `definition` refers into the context, which is moved into the builder below.
    const auto label = definition.label;

    casement::Builder builder;
    builder.set_command_handler(&command_handler);
    auto app = std::move(builder).build(std::move(*context));
    if (!app) return std::unexpected("the application: " + app.error().debug());
    auto window = app->state().window(label);
    if (!window) return std::unexpected("the application has no window " + label);
    // Signals are connected only once the object is at its final heap address, since each handler
    // is given `this`.
    std::unique_ptr<PageHarness> harness(new PageHarness(std::move(*app), std::move(window)));
    harness->connect_signals();
    return harness;
}

PageHarness::PageHarness(casement::App app, std::shared_ptr<casement::gtk::Window> window)
    : m_app(std::move(app)), m_window(std::move(window)) {}

PageHarness::~PageHarness() {
    // The shell's tasks hold on to its state, which a running program never destroys: before
    // it goes, no page may start another task, every task must have ended, and what they
    // handed to the main thread must have run.
    if (auto* view = m_window->web_view()) {
        auto* content = webkit_web_view_get_user_content_manager(view);
        // Unregistering the bridge's message handler stops the page from sending messages that
        // could start new tasks while the harness waits for the running ones.
        webkit_user_content_manager_unregister_script_message_handler(content, "casement");
    }
    // Ten seconds for the workers to come free; then up to 1000 ready iterations run what the
    // tasks handed to the main thread.
    const bool idle = wait_for_idle_workers(Deadline::in(10s));
    pump_pending(1000);
    m_signals.clear();
    if (!idle) {
        // A task is stuck and may still reach the state: it stays for the rest of the process.
        m_window->hide();
        static auto* kept = new std::vector<casement::App>;
        kept->push_back(std::move(m_app));
    }
}

void PageHarness::connect_signals() {
    auto* view = m_window->web_view();
    // Only the finished event matters; navigate and reload reset m_loaded before a new load
    // starts.
    auto on_load_changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<PageHarness*>(self)->m_loaded = true;
    };
    m_signals.emplace_back(
        view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this));

    auto on_load_failed =
        +[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) -> gboolean {
        casement::guard_callback([&] {
            // A load that a later navigation replaced is no failure of the page.
            if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                g_error_matches(error, WEBKIT_POLICY_ERROR,
                                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
                return;
            static_cast<PageHarness*>(self)->m_load_error =
                std::string("loading ") + (uri ? uri : "") + " failed: " + error->message;
        });
        // Returning FALSE lets the signal's other handlers and WebKit's default handling still
        // run.
        return FALSE;
    };
    m_signals.emplace_back(view,
                           g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this));

    auto on_terminated =
        +[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
            casement::guard_callback([&] {
                // Any other reason, such as a memory limit or a termination on request, is
                // reported as the process having ended.
                static_cast<PageHarness*>(self)->m_crash = reason == WEBKIT_WEB_PROCESS_CRASHED
                                                               ? "the web process crashed"
                                                               : "the web process ended";
            });
        };
    m_signals.emplace_back(
        view, g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this));

    auto* native = m_window->native();
    auto on_map = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        static_cast<PageHarness*>(self)->m_mapped = true;
        return FALSE;
    };
    m_signals.emplace_back(native, g_signal_connect(native, "map-event", G_CALLBACK(on_map), this));
    // Reads the current state as well, because a window that was already mapped before the handler
    // was connected would otherwise never be seen as mapped.
    m_mapped = gtk_widget_get_mapped(GTK_WIDGET(native));
}

// Clears the previous load's outcome first, so wait_loaded waits for this load rather than
// reporting the last one.
void PageHarness::navigate(std::string_view page) {
    m_loaded = false;
    m_load_error.clear();
    const auto url = casement::start_url(window_url(page), casement::local_origin);
    webkit_web_view_load_uri(m_window->web_view(), url.c_str());
}

void PageHarness::reload() {
    m_loaded = false;
    m_load_error.clear();
    webkit_web_view_reload(m_window->web_view());
}

// When both are set, the crash is reported ahead of the load error.
std::expected<void, std::string> PageHarness::page_failure() const {
    if (!m_crash.empty()) return std::unexpected(m_crash);
    if (!m_load_error.empty()) return std::unexpected(m_load_error);
    return {};
}

// Failures are checked before the timeout, so a load that failed reports its own error; only when
// nothing failed does running out of time give the timeout message.
std::expected<void, std::string> PageHarness::wait_loaded(Deadline deadline) {
    const bool settled =
        pump_until([&] { return m_loaded || !m_load_error.empty() || !m_crash.empty(); }, deadline);
    if (auto failure = page_failure(); !failure) return failure;
    if (!settled) return std::unexpected("the page did not finish loading in time");
    return {};
}

std::expected<void, std::string> PageHarness::wait_mapped(Deadline deadline) {
    if (!pump_until([&] { return m_mapped; }, deadline)) {
        return std::unexpected("the window was not mapped in time");
    }
    return {};
}

std::expected<Json, std::string> PageHarness::run_script(const ScriptStart& start,
                                                         JavascriptFinish finish,
                                                         Deadline deadline) {
    // Shared with the callback, so a completion that arrives late still has somewhere to write.
    auto run = std::make_shared<ScriptRun>();
    auto cancellable = casement::glib::Ref<GCancellable>::adopt(g_cancellable_new());
    // Ownership of the new ScriptCompletion passes to the callback, which deletes it.
    start(cancellable.get(), &on_script_finished, new ScriptCompletion{run, finish});
    // Also stops on a crash, since a web process that has ended may never complete the script.
    const bool finished = pump_until([&] { return run->done || !m_crash.empty(); }, deadline);
    // A run that is done returns its result even if the deadline passed while it finished.
    if (!run->done) {
        // The completion still comes, and frees what it was given.
        g_cancellable_cancel(cancellable.get());
        if (!m_crash.empty()) return std::unexpected(m_crash);
        if (!finished) return std::unexpected("the script did not finish in time");
    }
    return run->result;
}

std::expected<Json, std::string> PageHarness::evaluate(std::string_view script, Deadline deadline) {
    auto* view = m_window->web_view();
    return run_script(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            // The length is passed explicitly, so `script` need not be NUL-terminated; the lambda
            // runs inside run_script, while `script` and `view` are still valid.
            webkit_web_view_evaluate_javascript(view, script.data(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, cancellable, callback, data);
        },
        &webkit_web_view_evaluate_javascript_finish, deadline);
}

std::expected<Json, std::string> PageHarness::call_async(std::string_view body, Deadline deadline) {
    auto* view = m_window->web_view();
    return run_script(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            // The body is called with no arguments, in the default world, with no source URI.
            webkit_web_view_call_async_javascript_function(
                view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
                cancellable, callback, data);
        },
        &webkit_web_view_call_async_javascript_function_finish, deadline);
}

// Wraps the expression so the call itself does not reject: both outcomes come back as an object.
// Example: `Promise.reject(new Error("x"))` gives {fulfilled: false, value: "Error: x"}.
std::expected<Settled, std::string> PageHarness::settle(std::string_view expression,
                                                        Deadline deadline) {
    // An Error object has no JSON form of its own: it is reported by its text.
    const std::string body =
        "try { return {fulfilled: true, value: await (" + std::string(expression) +
        ")}; } catch (reason) { return {fulfilled: false, value: reason instanceof Error ? "
        "String(reason) : reason}; }";
    auto outcome = call_async(body, deadline);
    if (!outcome) return std::unexpected(outcome.error());
    // Any other shape is reported with its JSON text.
    if (!outcome->is_object() || !outcome->contains("fulfilled")) {
        return std::unexpected("an unexpected outcome: " + outcome->dump());
    }
    // A missing `value` becomes null.
    return Settled{outcome->at("fulfilled").get<bool>(), outcome->value("value", Json(nullptr))};
}

std::expected<void, std::string> PageHarness::wait_until(std::string_view predicate,
                                                         Deadline deadline) {
    // Boolean() turns the value into true or false, so only truthiness is compared. Example:
    // `document.title` holds once the title is not empty.
    const std::string script = "Boolean(" + std::string(predicate) + ")";
    std::string last_error;
    for (;;) {
        auto holds = evaluate(script, deadline);
        if (holds && *holds == Json(true)) return {};
        // A throwing predicate, such as one naming something not yet defined, is retried; its last
        // error goes into the timeout message.
        if (!holds) last_error = holds.error();
        // A crash or a failed load ends the wait at once.
        if (auto failure = page_failure(); !failure) return failure;
        if (deadline.expired()) {
            return std::unexpected("timed out waiting for " + std::string(predicate) +
                                   (last_error.empty() ? "" : " (last error: " + last_error + ")"));
        }
        // The page changes only through events of the loop: let a few run before asking again.
        pump_until([] { return false; }, deadline.earlier(Deadline::in(10ms)));
    }
}

std::expected<Point, std::string> PageHarness::element_centre(std::string_view selector,
                                                              Deadline deadline) {
    // The selector goes in as a JSON string literal, so its quotes are escaped. When nothing
    // matches, querySelector gives null and the script throws, which comes back as an error.
    const std::string script = "(() => { const box = document.querySelector(" +
                               Json(std::string(selector)).dump() +
                               ").getBoundingClientRect(); return {x: box.left + box.width / 2, "
                               "y: box.top + box.height / 2}; })()";
    auto centre = evaluate(script, deadline);
    if (!centre) return std::unexpected(centre.error());
    auto* view = GTK_WIDGET(m_window->web_view());
    auto* toplevel = gtk_widget_get_toplevel(view);
    int offset_x = 0, offset_y = 0, origin_x = 0, origin_y = 0;
    // First the web view's offset inside its toplevel window, then the toplevel's origin on the
    // screen.
    gtk_widget_translate_coordinates(view, toplevel, 0, 0, &offset_x, &offset_y);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    // Page and GDK coordinates are logical pixels; the X screen counts physical ones.
    const double scale = gtk_widget_get_scale_factor(view);
    const auto to_screen = [&](int origin, int offset, double css) {
        // Example: origin 100, offset 0 and a page coordinate of 50.5 at scale 2 give
        // lround(301.0) = 301.
        return static_cast<int>(std::lround((origin + offset + css) * scale));
    };
    return Point{to_screen(origin_x, offset_x, centre->at("x").get<double>()),
                 to_screen(origin_y, offset_y, centre->at("y").get<double>())};
}

// Checks closed first, so GTK is never asked about a native window that is gone.
bool PageHarness::visible() const {
    return !closed() && gtk_widget_get_visible(GTK_WIDGET(m_window->native()));
}

bool PageHarness::closed() const { return m_window->native() == nullptr; }

}  // namespace inkveil::e2e
