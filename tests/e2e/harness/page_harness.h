// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glib/signal_guard.h"
#include "shell/gtk/application.h"
#include "shell/gtk/window.h"
#include "tests/e2e/support/deadline.h"
#include "tests/e2e/support/rect.h"

namespace inkveil::e2e {

using Json = nlohmann::json;

/// How a page's promise settled: fulfilled with `value`, or rejected with it.
struct Settled {
    bool fulfilled = false;
    Json value;
};

/// Every worker of the shell's task runtime held in a task of the test's own, from `hold`
/// until `release` or the end of its scope: tasks started meanwhile wait in the runtime's
/// queue. Move-only.
class HeldWorkers {
public:
    /// Waits, running the main loop, until every worker is held; the tasks queued before have
    /// then ended.
    static std::expected<HeldWorkers, std::string> hold(Deadline deadline);
    HeldWorkers(HeldWorkers&&) noexcept = default;
    HeldWorkers& operator=(HeldWorkers&&) = delete;
    ~HeldWorkers();
    void release();

private:
    struct Barrier;
    explicit HeldWorkers(std::shared_ptr<Barrier> barrier) : m_barrier(std::move(barrier)) {}
    std::shared_ptr<Barrier> m_barrier;
};

/// Waits until every task that the shell's task runtime was given before has ended.
bool wait_for_idle_workers(Deadline deadline);

/// Inkveil's window "main" with its real configuration, command handler and bridge, opened in
/// this process on any page, as a normal visible 800x600 window (neither full screen nor
/// transparent), for tests that drive the page and read its state.
///
/// The harness runs the main loop itself, one iteration at a time, inside its waits: nothing
/// happens between calls. Every wait has a deadline. Needs GTK's display (DISPLAY) and runs
/// on the main thread; one harness at a time per process.
class PageHarness {
public:
    /// Builds the application and starts loading `page`: a page path of the local origin
    /// ("index.html", "indexant.html") or an absolute URL ("http://127.0.0.1:8080/").
    static std::expected<std::unique_ptr<PageHarness>, std::string> open(std::string_view page);

    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;
    ~PageHarness();

    /// Starts loading another page, given as for `open`, in the same window.
    void navigate(std::string_view page);
    /// Starts loading the page again, as the context menu's Reload does.
    void reload();

    /// Waits until the page being loaded has finished loading; an error if its load failed or
    /// its web process ended.
    std::expected<void, std::string> wait_loaded(Deadline deadline);
    /// Waits until the window has been mapped on the screen.
    std::expected<void, std::string> wait_mapped(Deadline deadline);

    /// Runs `script` in the page and returns its completion value as JSON (undefined as
    /// null); an error if it throws.
    std::expected<Json, std::string> evaluate(std::string_view script, Deadline deadline);
    /// Runs `body` as the body of an async function in the page and returns what it returns,
    /// a promise's value once it is fulfilled; an error if it throws or the promise rejects.
    std::expected<Json, std::string> call_async(std::string_view body, Deadline deadline);
    /// Awaits the promise that `expression` gives and tells how it settled.
    std::expected<Settled, std::string> settle(std::string_view expression, Deadline deadline);
    /// Evaluates the script expression `predicate` until it is truthy.
    std::expected<void, std::string> wait_until(std::string_view predicate, Deadline deadline);

    /// The centre of the first element that matches `selector`, on the X screen.
    std::expected<Point, std::string> element_centre(std::string_view selector, Deadline deadline);

    /// The window as the shell holds it: its native window and its web view.
    casement::gtk::Window& window() { return *m_window; }
    /// Whether the native window is shown (not hidden by the page).
    bool visible() const;
    /// Whether the window has been closed: its native window and web view are gone.
    bool closed() const;

private:
    PageHarness(casement::App app, std::shared_ptr<casement::gtk::Window> window);
    using JavascriptFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);
    using ScriptStart = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

    void connect_signals();
    std::expected<void, std::string> page_failure() const;
    std::expected<Json, std::string> run_script(const ScriptStart& start, JavascriptFinish finish,
                                                Deadline deadline);

    casement::App m_app;
    std::shared_ptr<casement::gtk::Window> m_window;
    bool m_loaded = false;
    bool m_mapped = false;
    std::string m_load_error;
    std::string m_crash;
    std::vector<casement::glib::SignalGuard> m_signals;
};

}  // namespace inkveil::e2e
