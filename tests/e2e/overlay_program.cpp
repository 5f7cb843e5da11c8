// SPDX-License-Identifier: MIT
#include "overlay_program.h"

// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <iostream>
#include <vector>

#include "tests/e2e/support/process_list.h"
#include "tests/e2e/support/wait.h"

namespace inkveil::e2e {

namespace {

// Screenshots are named after the running test as "Suite.Test"; outside a test there is no test
// info, so the name falls back to "overlay".
std::string test_name() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "overlay";
}

/// What keeps a run of the program to itself: no session bus, its own data and cache folders.
Environment program_environment(const Environment& base, const std::filesystem::path& data) {
    // The copy keeps the session's variables (its display among them); the bus address names a
    // socket path that does not exist, and the XDG folders all sit under the run's own temporary
    // folder.
    Environment environment = base;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent")
        .set("XDG_DATA_HOME", (data / "data").string())
        .set("XDG_CACHE_HOME", (data / "cache").string())
        .set("XDG_CONFIG_HOME", (data / "config").string());
    return environment;
}

}  // namespace

// Each call makes a new deadline counted from that moment, so every wait gets its full span rather
// than what an earlier wait left over.
Deadline startup_deadline() { return Deadline::in(std::chrono::seconds(30)); }
Deadline action_deadline() { return Deadline::in(std::chrono::seconds(10)); }

// Builds the run in a fixed order: a temporary data folder, the X session, a client connection,
// the page scripts if asked for, and only then the program. The first step that fails returns its
// error. The scripts must exist before spawn, which adds them to the child's options, and
// child_started is told only once the process is running.
std::expected<OverlayProgram, std::string> OverlayProgram::start(OverlayOptions options) {
    OverlayProgram program;
    program.m_options = std::move(options);
    auto data = TempFolder::create("inkveil-e2e-");
    if (!data) return std::unexpected(data.error());
    program.m_data.emplace(std::move(*data));
    auto session = XSession::start(program.m_options.session);
    if (!session) return std::unexpected(session.error());
    program.m_session.emplace(std::move(*session));
    auto client = program.m_session->connect();
    if (!client) return std::unexpected(client.error());
    program.m_client.emplace(std::move(*client));
    if (program.m_options.page_scripts) {
        auto scripts = PageScripts::open();
        if (!scripts) return std::unexpected(scripts.error());
        program.m_scripts.emplace(std::move(*scripts));
    }
    auto process = program.spawn("inkveil", program.m_scripts ? &*program.m_scripts : nullptr);
    if (!process) return std::unexpected(process.error());
    program.m_process.emplace(std::move(*process));
    if (program.m_scripts) program.m_scripts->child_started();
    return program;
}

std::expected<ChildProcess, std::string> OverlayProgram::spawn(const std::string& name,
                                                               const PageScripts* scripts) const {
    // Later sets win: the session's variables first, then the isolating ones, then the test's own
    // options.environment, so a test can override even the XDG folders.
    auto environment = program_environment(m_session->environment(), m_data->path());
    for (const auto& [key, value] : m_options.environment) environment.set(key, value);
    ChildOptions child;
    child.argv = {INKVEIL_PROGRAM};
    child.environment = environment;
    child.output_folder = m_data->path();
    // The output files are named after `name`, so a second instance started in the same data
    // folder keeps its logs apart from the first.
    child.output_name = name;
    child.stdin_input = m_options.stdin_input;
    child.stdout_capture = m_options.stdout_capture;
    child.stderr_capture = m_options.stderr_capture;
    if (scripts) scripts->add_to(child);
    return ChildProcess::spawn(std::move(child));
}

// A second instance with the same environment and data folders as the first, but without page
// scripts.
std::expected<ChildProcess, std::string> OverlayProgram::start_another() const {
    return spawn("inkveil-second");
}

// At start the program maps its overlay window and unmaps it once the page has loaded; the window
// id is kept for every later show and hide, and the focus must settle before the first hot key
// press can count.
testing::AssertionResult OverlayProgram::wait_until_loaded() {
    auto window = m_client->wait_for_window_mapped(kOverlayTitle, startup_deadline());
    if (!window) return testing::AssertionFailure() << window.error();
    m_window = *window;
    if (auto unmapped = m_client->wait_for_unmapped(m_window, startup_deadline()); !unmapped) {
        return unmapped;
    }
    return wait_for_keyboard_focus();
}

testing::AssertionResult OverlayProgram::wait_for_keyboard_focus() const {
    // When the focused overlay goes, the focus first falls to the window manager's frame
    // around it, which goes next; then it is nowhere until the window manager places it
    // again. A key pressed before that is discarded by the server, hot key or not.
    return wait_until("the keyboard focus is on a window that stays", [&] {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(m_client->display(), &focus, &revert);
        // No focus yet: the window manager has not placed it again, so keep waiting.
        if (focus == None) return false;
        // PointerRoot sends keys to whatever window is under the pointer, so the press is not lost
        // and the focus counts as settled.
        if (focus == PointerRoot) return true;
        return m_client->is_viewable(focus) && !encloses_overlay(focus);
    }, action_deadline());
}

// Walks up from the overlay's window through its parents until None or the root, so the overlay
// itself or any frame around it counts as enclosing it. A failed XQueryTree ends the walk with
// false; the children list is freed at each step because only the parent is used.
bool OverlayProgram::encloses_overlay(WindowId window) const {
    auto* display = m_client->display();
    const auto root = m_client->root();
    for (::Window at = m_window; at != None && at != root;) {
        if (at == window) return true;
        ::Window tree_root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &tree_root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        at = parent;
    }
    return false;
}

testing::AssertionResult OverlayProgram::show() {
    // The same key both shows and hides, so show() and hide() only succeed when called in turn
    // with the overlay's actual state.
    if (auto pressed = m_client->key("ctrl+shift+m"); !pressed) return pressed;
    if (auto mapped = m_client->wait_for_mapped(m_window, action_deadline()); !mapped) return mapped;
    // What the user types next goes to the page.
    return wait_until("overlay has the input focus",
                      [&] { return m_client->input_focus() == m_window; }, action_deadline());
}

void OverlayProgram::park_pointer() const { m_client->move_pointer(kPointerPark); }

testing::AssertionResult OverlayProgram::hide() {
    if (auto pressed = m_client->key("ctrl+shift+m"); !pressed) return pressed;
    if (auto unmapped = m_client->wait_for_unmapped(m_window, action_deadline()); !unmapped) {
        return unmapped;
    }
    return wait_for_keyboard_focus();
}

testing::AssertionResult OverlayProgram::wait_for_pixel(Point point, Rgb colour) {
    park_pointer();
    std::optional<Rgb> seen;
    auto result = wait_until(
        "pixel colour",
        [&] {
            // Only a 1×1 area is captured on each poll. The last colour read is kept so that a
            // timeout can report it, or "unreadable" if no read succeeded.
            seen = m_client->capture(Rect{point.x, point.y, 1, 1}).pixel(point);
            return seen == colour;
        },
        action_deadline());
    if (!result) {
        return testing::AssertionFailure() << "pixel " << point << " stayed "
                                           << (seen ? seen->hex() : "unreadable") << ", not "
                                           << colour.hex();
    }
    return result;
}

void OverlayProgram::stroke(Point from, int length) {
    std::vector<Point> path;
    // Points are 10 px apart along x, ending at from.x + length when length is a multiple of 10.
    // For example, a length of 100 gives 11 points; 105 also ends at +100.
    for (int x = 0; x <= length; x += 10) path.push_back({from.x + x, from.y});
    m_client->drag(path);
}

void OverlayProgram::save_screenshot(const std::string& name) const {
    const std::filesystem::path folder = E2E_ARTIFACTS_DIR;
    std::filesystem::create_directories(folder);
    (void)m_client->capture_root().save_png(folder / (test_name() + "." + name + ".png"));
}

std::expected<std::string, std::string> OverlayProgram::run_page_script(std::string_view body) {
    // Scripts are only available when the program was started with page_scripts set.
    if (!m_scripts) return std::unexpected(std::string("the program runs no page scripts"));
    return m_scripts->run(body, action_deadline());
}

std::vector<pid_t> OverlayProgram::web_processes() {
    // The kernel keeps only the first 15 bytes of a process name.
    constexpr auto web_process_name = std::string_view("WebKitWebProcess").substr(0, 15);
    std::vector<pid_t> result;
    for (const auto& info : descendants_of(m_process->pid())) {
        // Only descendants of the program are considered, and zombies are left out, so a killed
        // web process that has not yet been reaped is not counted.
        if (info.name == web_process_name && info.state != 'Z') result.push_back(info.pid);
    }
    return result;
}

std::expected<pid_t, std::string> OverlayProgram::wait_for_web_process(pid_t previous) {
    std::vector<pid_t> found;
    const auto started = wait_until(
        "one web process other than the last one",
        [&] {
            found = web_processes();
            // Exactly one live web process is required, and it must differ from `previous`; pass 0
            // to accept the first one.
            return found.size() == 1 && found.front() != previous;
        },
        startup_deadline());
    if (!started) {
        return std::unexpected(std::string(started.message()) + "; found " +
                               std::to_string(found.size()));
    }
    return found.front();
}

testing::AssertionResult OverlayProgram::show_once_loaded() {
    // Until the page has taken the hot key back a press is nobody's; one that comes while the
    // page is still loading may be undone by the hide at the end of loading. Either way the
    // next press, a moment later, does it.
    constexpr auto press_answer = std::chrono::seconds(1);
    const auto deadline = startup_deadline();
    // Each attempt waits for the focus, presses once, and gives the map one second, or less if the
    // overall deadline comes sooner. The final viewable check catches a hide from the end of
    // loading that undid the show. The overall deadline is checked only after an attempt has
    // failed.
    for (int presses = 1;; ++presses) {
        if (auto focused = wait_for_keyboard_focus(); !focused) return focused;
        if (auto pressed = m_client->key("ctrl+shift+m"); !pressed) return pressed;
        if (m_client->wait_for_mapped(m_window, Deadline::in(press_answer).earlier(deadline)) &&
            wait_until(
                "overlay has the input focus", [&] { return m_client->input_focus() == m_window; },
                action_deadline()) &&
            m_client->is_viewable(m_window)) {
            return testing::AssertionSuccess();
        }
        if (deadline.expired()) {
            return testing::AssertionFailure()
                   << "the hot key did not show the overlay in " << presses << " presses";
        }
    }
}

void OverlayTest::start(OverlayOptions options) {
    auto program = OverlayProgram::start(std::move(options));
    ASSERT_TRUE(program) << program.error();
    // The program is stored before waiting for it to load, so TearDown can still print its error
    // output if loading fails.
    m_overlay.emplace(std::move(*program));
    ASSERT_TRUE(m_overlay->wait_until_loaded());
}

void OverlayTest::TearDown() {
    if (HasFailure() && m_overlay) {
        std::cerr << "program's error output:\n" << m_overlay->process().stderr_text();
    }
}

// Runs the program without an X session of its own: it inherits the test runner's environment
// under the isolating variables. A change with a value sets that variable and one without a value
// removes it, both applied last. Returns the exit code, or nullopt together with the error text if
// the folder or the spawn fails.
FinishedRun run_to_exit(const EnvironmentChanges& changes) {
    auto data = TempFolder::create("inkveil-e2e-");
    if (!data) return {std::nullopt, data.error()};
    ChildOptions child;
    child.argv = {INKVEIL_PROGRAM};
    child.environment = program_environment(Environment::inherit(), data->path());
    for (const auto& [name, value] : changes) {
        if (value) {
            child.environment.set(name, *value);
        } else {
            child.environment.unset(name);
        }
    }
    child.output_folder = data->path();
    child.output_name = "inkveil";
    auto process = ChildProcess::spawn(std::move(child));
    if (!process) return {std::nullopt, process.error()};
    const auto code = process->wait_exit(startup_deadline());
    return {code, process->stderr_text()};
}

}  // namespace inkveil::e2e
