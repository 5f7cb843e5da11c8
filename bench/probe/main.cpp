// SPDX-License-Identifier: MIT
// window_probe: starts an X desktop of its own and a program on it, and times what the
// program's windows do.
//
//   window_probe launch --until unmap:NAME | title:PREFIX | exit
//                       [--memory-after-ms N] [--hot-key-pairs N] [--timeout-ms N]
//                       -- PROGRAM [ARGUMENT...]
//
// The desktop is the end-to-end tests' own: Xvfb at 1920x1080, openbox and picom (xrender),
// in place before the program starts. The program gets the probe's environment with DISPLAY
// set to it, and writes to the probe's standard output and error.
//
// "launch" writes "key value" lines; every time is in milliseconds on the monotonic clock,
// counted from the moment just before the program is forked and executed:
//   pid          the program's process id, which is also its process group's
//   mapped_ms    to the first MapNotify of the window that the observable is about
//   loaded_ms    to the observable: "unmap:NAME", the UnmapNotify of a mapped window titled
//                NAME; "title:PREFIX", a window's title starting with PREFIX
//   title        the title that matched (title:PREFIX)
//   exit_code    the program's exit code ("exit": the probe waits for the program to end)
//   memory_*     RSS and PSS in KiB of the program's process tree, N ms after the observable,
//                then one "memory_process PID NAME RSS PSS" line per process
//   show_ms, hide_ms   one line per hot-key press: from the XTest press of Control+Shift+M
//                (synced with the server) to the MapNotify, or UnmapNotify, of the window
// Then it ends the program's whole process group, and the desktop. Exit code 0 when
// everything was seen.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/key_combo.h"
#include "tests/e2e/support/process_memory.h"
#include "tests/e2e/support/x_client.h"
#include "tests/e2e/support/x_session.h"
#include "window_watcher.h"

namespace inkveil::bench {

namespace {

using namespace std::chrono_literals;
using e2e::ChildProcess;
using e2e::Deadline;
using e2e::XClient;

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) {
    stop_requested = 1;
}

/// SIGINT and SIGTERM end the probe's waits, without restarting them, so that the program
/// under test is ended on the way out.
void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = &request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

enum class Until { Unmap, Title, Exit };

struct LaunchOptions {
    Until until = Until::Exit;
    std::string match;
    int memory_after_ms = -1;
    int hot_key_pairs = 0;
    int timeout_ms = 30000;
    std::vector<std::string> command;
};

constexpr auto settle_time = 200ms;
constexpr auto press_timeout = 5s;
/// How often a wait looks whether the program has ended or a stop was asked for.
constexpr auto poll_step = 20ms;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::expected<int, std::string> parse_count(std::string_view name, std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::unexpected("bad value for " + std::string(name) + ": " + std::string(text));
    }
    return value;
}

std::expected<LaunchOptions, std::string> parse_launch(const std::vector<std::string_view>& args) {
    LaunchOptions options;
    bool has_until = false;
    std::size_t i = 0;
    for (; i < args.size() && args[i] != "--"; ++i) {
        const auto name = args[i];
        if (i + 1 >= args.size()) return std::unexpected("no value for " + std::string(name));
        const auto value = args[++i];
        if (name == "--until") {
            has_until = true;
            if (value == "exit") {
                options.until = Until::Exit;
            } else if (value.starts_with("unmap:")) {
                options.until = Until::Unmap;
                options.match = value.substr(6);
            } else if (value.starts_with("title:")) {
                options.until = Until::Title;
                options.match = value.substr(6);
            } else {
                return std::unexpected("bad value for --until: " + std::string(value));
            }
            continue;
        }
        int* target = name == "--memory-after-ms" ? &options.memory_after_ms
                      : name == "--hot-key-pairs" ? &options.hot_key_pairs
                      : name == "--timeout-ms"    ? &options.timeout_ms
                                                  : nullptr;
        if (!target) return std::unexpected("unknown option " + std::string(name));
        auto count = parse_count(name, value);
        if (!count) return std::unexpected(count.error());
        *target = *count;
    }
    if (!has_until) return std::unexpected("--until is missing");
    for (++i; i < args.size(); ++i) options.command.emplace_back(args[i]);
    if (options.command.empty()) return std::unexpected("no program after --");
    if (options.hot_key_pairs > 0 && options.until != Until::Unmap) {
        return std::unexpected("--hot-key-pairs needs --until unmap:NAME");
    }
    return options;
}

enum class Outcome { Seen, Timeout, Exited, Stopped };

/// Reads window changes until `seen` accepts one, the deadline passes, the program ends (when
/// `child` is given) or a stop is requested. Every event of one read is stamped with the time
/// the read returned.
Outcome pump(const XClient& x, WindowWatcher& watcher, Deadline deadline,
             const std::function<bool(const WindowChange&)>& seen, ChildProcess* child) {
    while (!stop_requested) {
        if (child && child->exit_status()) return Outcome::Exited;
        if (deadline.expired()) return Outcome::Timeout;
        if (!x.wait_for_event(deadline.earlier(Deadline::in(poll_step)))) continue;
        if (watcher.read_queued(Clock::now(), seen)) return Outcome::Seen;
    }
    return Outcome::Stopped;
}

void print_median_line(const char* key, const std::vector<double>& values) {
    std::printf("%s", key);
    for (const double value : values) std::printf(" %.2f", value);
    std::printf("\n");
}

int fail(const std::string& message) {
    std::fprintf(stderr, "window_probe: %s\n", message.c_str());
    return 1;
}

std::string_view outcome_text(Outcome outcome) {
    switch (outcome) {
        case Outcome::Seen:
            return "seen";
        case Outcome::Timeout:
            return "timed out";
        case Outcome::Exited:
            return "the program ended first";
        case Outcome::Stopped:
            return "stopped by a signal";
    }
    return "?";
}

/// Presses the hot key `pairs` times twice over, each press once the window has settled in the
/// state of the press before, and writes how long each took to show or hide the window.
int measure_hot_key(const XClient& x, WindowWatcher& watcher, WindowId window, int pairs,
                    ChildProcess& child) {
    const auto hot_key = e2e::KeyCombo::parse("ctrl+shift+m");
    if (!hot_key) return fail(hot_key.error());
    std::vector<double> show;
    std::vector<double> hide;
    for (int i = 0; i < 2 * pairs; ++i) {
        const bool showing = i % 2 == 0;
        const auto never = [](const WindowChange&) { return false; };
        if (pump(x, watcher, Deadline::in(settle_time), never, &child) != Outcome::Timeout) {
            return fail("the program ended during the hot-key presses");
        }
        const auto wanted = showing ? WindowChange::Kind::Mapped : WindowChange::Kind::Unmapped;
        Clock::time_point changed;
        const auto seen = [&](const WindowChange& change) {
            if (change.window != window || change.kind != wanted) return false;
            changed = change.at;
            return true;
        };
        if (auto pressed = x.press(*hot_key); !pressed) return fail(pressed.message());
        const auto pressed = Clock::now();
        if (auto released = x.release(*hot_key); !released) return fail(released.message());
        const auto outcome = pump(x, watcher, Deadline::at(pressed + press_timeout), seen, &child);
        if (outcome != Outcome::Seen) {
            return fail("press " + std::to_string(i + 1) + (showing ? " (show): " : " (hide): ") +
                        std::string(outcome_text(outcome)));
        }
        (showing ? show : hide).push_back(ms_between(pressed, changed));
    }
    print_median_line("show_ms", show);
    print_median_line("hide_ms", hide);
    return 0;
}

int launch(const LaunchOptions& options) {
    auto session = e2e::XSession::start();
    if (!session) return fail("the desktop did not start: " + session.error());
    auto connection = session->connect();
    if (!connection) return fail(connection.error());
    const XClient& x = *connection;
    WindowWatcher watcher(x.display());
    if (stop_requested) return fail(std::string(outcome_text(Outcome::Stopped)));

    e2e::ChildOptions program;
    program.argv = options.command;
    program.environment = session->environment();
    program.stdout_capture = e2e::Capture::Inherit;
    program.stderr_capture = e2e::Capture::Inherit;
    const auto started = Clock::now();
    auto child = ChildProcess::spawn(std::move(program));
    if (!child) return fail(child.error());
    std::printf("pid %d\n", static_cast<int>(child->pid()));
    std::fflush(stdout);

    const auto deadline = Deadline::at(started + std::chrono::milliseconds(options.timeout_ms));
    WindowId target = 0;
    Clock::time_point loaded;
    std::string title;
    const auto seen = [&](const WindowChange& change) {
        if (options.until == Until::Unmap) {
            if (change.kind != WindowChange::Kind::Unmapped) return false;
            if (x.title(change.window) != options.match) return false;
        } else {
            if (change.kind == WindowChange::Kind::Unmapped) return false;
            title = x.title(change.window).value_or("");
            if (!title.starts_with(options.match)) return false;
        }
        target = change.window;
        loaded = change.at;
        return true;
    };
    if (options.until == Until::Exit) {
        const auto never = [](const WindowChange&) { return false; };
        const auto outcome = pump(x, watcher, deadline, never, &*child);
        if (outcome != Outcome::Exited)
            return fail("waiting for the end: " + std::string(outcome_text(outcome)));
        const int code = *child->exit_status();
        std::printf("exit_code %d\n", code);
        return code == 0 ? 0 : 1;
    }
    const auto outcome = pump(x, watcher, deadline, seen, &*child);
    if (outcome != Outcome::Seen)
        return fail("waiting for the load: " + std::string(outcome_text(outcome)));
    if (const auto mapped = watcher.first_mapped(target)) {
        std::printf("mapped_ms %.2f\n", ms_between(started, *mapped));
    }
    std::printf("loaded_ms %.2f\n", ms_between(started, loaded));
    if (options.until == Until::Title) std::printf("title %s\n", title.c_str());
    std::fflush(stdout);

    if (options.memory_after_ms >= 0) {
        const auto never = [](const WindowChange&) { return false; };
        const auto read_at = loaded + std::chrono::milliseconds(options.memory_after_ms);
        if (pump(x, watcher, Deadline::at(read_at), never, &*child) != Outcome::Timeout) {
            return fail("the program ended before its memory was read");
        }
        const auto memory = e2e::tree_memory(child->pid());
        std::printf("memory_rss_kb %ld\nmemory_pss_kb %ld\n", memory.rss_kb, memory.pss_kb);
        for (const auto& process : memory.processes) {
            std::printf("memory_process %d %s %ld %ld\n", static_cast<int>(process.pid),
                        process.name.c_str(), process.rss_kb, process.pss_kb);
        }
        std::fflush(stdout);
    }
    if (options.hot_key_pairs > 0) {
        return measure_hot_key(x, watcher, target, options.hot_key_pairs, *child);
    }
    return 0;
}

int run(const std::vector<std::string_view>& args) {
    const char* usage =
        "usage: window_probe launch --until unmap:NAME|title:PREFIX|exit [--memory-after-ms N]\n"
        "                           [--hot-key-pairs N] [--timeout-ms N] -- PROGRAM [ARG...]";
    if (args.empty() || args[0] != "launch") return fail(usage);
    auto options = parse_launch(std::vector<std::string_view>(args.begin() + 1, args.end()));
    if (!options) return fail(options.error() + "\n" + usage);
    return launch(*options);
}

}  // namespace

}  // namespace inkveil::bench

int main(int argc, char** argv) {
    inkveil::bench::install_stop_handlers();
    return inkveil::bench::run(std::vector<std::string_view>(argv + 1, argv + argc));
}
