// SPDX-License-Identifier: MIT
// window_probe: starts a program on the X display ($DISPLAY) and times what its windows do.
//
//   window_probe desktop-ready [--timeout-ms N]
//       waits until a window manager and a compositing manager run on the display
//   window_probe launch --until unmap:NAME | title:PREFIX | exit
//                       [--memory-after-ms N] [--hot-key-pairs N] [--timeout-ms N]
//                       -- PROGRAM [ARGUMENT...]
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
//                (flushed to the server) to the MapNotify, or UnmapNotify, of the window
// Then it ends the program's whole process group. Exit code 0 when everything was seen.
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "key_chord.h"
#include "tree_memory.h"
#include "window_watcher.h"
#include "x_display.h"

namespace inkveil::bench {

namespace {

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

constexpr int settle_ms = 200;
constexpr int press_timeout_ms = 5000;
constexpr int poll_step_ms = 20;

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

/// Reads window changes until `seen` accepts one, `deadline_ms` passes, the program ends (when
/// `child` is given) or a stop is requested. Every event of one read is stamped with the time
/// the read returned.
Outcome pump(Display* display, WindowWatcher& watcher, double deadline_ms,
             const std::function<bool(const WindowChange&)>& seen, ChildProcess* child) {
    while (!stop_requested) {
        if (child && child->poll_exit()) return Outcome::Exited;
        const double now = now_ms();
        if (now >= deadline_ms) return Outcome::Timeout;
        if (!wait_for_events(display, std::min(deadline_ms, now + poll_step_ms))) continue;
        const double at = now_ms();
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (auto change = watcher.handle(event, at); change && seen(*change))
                return Outcome::Seen;
        }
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
int measure_hot_key(Display* display, WindowWatcher& watcher, Window window, int pairs,
                    ChildProcess& child) {
    auto chord = KeyChord::make(display, {XK_Control_L, XK_Shift_L, XK_m});
    if (!chord) return fail(chord.error());
    std::vector<double> show;
    std::vector<double> hide;
    for (int i = 0; i < 2 * pairs; ++i) {
        const bool showing = i % 2 == 0;
        const auto never = [](const WindowChange&) { return false; };
        if (pump(display, watcher, now_ms() + settle_ms, never, &child) != Outcome::Timeout) {
            return fail("the program ended during the hot-key presses");
        }
        const auto wanted = showing ? WindowChange::Kind::Mapped : WindowChange::Kind::Unmapped;
        double changed = 0;
        const auto seen = [&](const WindowChange& change) {
            if (change.window != window || change.kind != wanted) return false;
            changed = change.at_ms;
            return true;
        };
        chord->press();
        const double pressed = now_ms();
        chord->release();
        const auto outcome = pump(display, watcher, pressed + press_timeout_ms, seen, &child);
        if (outcome != Outcome::Seen) {
            return fail("press " + std::to_string(i + 1) + (showing ? " (show): " : " (hide): ") +
                        std::string(outcome_text(outcome)));
        }
        (showing ? show : hide).push_back(changed - pressed);
    }
    print_median_line("show_ms", show);
    print_median_line("hide_ms", hide);
    return 0;
}

int launch(const LaunchOptions& options) {
    auto display = open_display();
    if (!display) return fail(display.error());
    Display* x = display->get();
    WindowWatcher watcher(x);

    const double started = now_ms();
    auto child = ChildProcess::start(options.command);
    if (!child) return fail(child.error());
    std::printf("pid %d\n", static_cast<int>(child->pid()));
    std::fflush(stdout);

    const double deadline = started + options.timeout_ms;
    Window target = None;
    double loaded = 0;
    std::string title;
    const auto seen = [&](const WindowChange& change) {
        if (options.until == Until::Unmap) {
            if (change.kind != WindowChange::Kind::Unmapped) return false;
            if (window_name(x, change.window) != options.match) return false;
        } else {
            if (change.kind == WindowChange::Kind::Unmapped) return false;
            title = window_name(x, change.window);
            if (!title.starts_with(options.match)) return false;
        }
        target = change.window;
        loaded = change.at_ms;
        return true;
    };
    if (options.until == Until::Exit) {
        const auto never = [](const WindowChange&) { return false; };
        const auto outcome = pump(x, watcher, deadline, never, &*child);
        if (outcome != Outcome::Exited)
            return fail("waiting for the end: " + std::string(outcome_text(outcome)));
        const int code = *child->poll_exit();
        std::printf("exit_code %d\n", code);
        return code == 0 ? 0 : 1;
    }
    const auto outcome = pump(x, watcher, deadline, seen, &*child);
    if (outcome != Outcome::Seen)
        return fail("waiting for the load: " + std::string(outcome_text(outcome)));
    if (const auto mapped = watcher.first_mapped_ms(target)) {
        std::printf("mapped_ms %.2f\n", *mapped - started);
    }
    std::printf("loaded_ms %.2f\n", loaded - started);
    if (options.until == Until::Title) std::printf("title %s\n", title.c_str());
    std::fflush(stdout);

    if (options.memory_after_ms >= 0) {
        const auto never = [](const WindowChange&) { return false; };
        if (pump(x, watcher, loaded + options.memory_after_ms, never, &*child) !=
            Outcome::Timeout) {
            return fail("the program ended before its memory was read");
        }
        const auto memory = read_tree_memory(child->pid());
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

int wait_for_desktop(int timeout_ms) {
    auto display = open_display();
    if (!display) return fail(display.error());
    const double deadline = now_ms() + timeout_ms;
    while (!desktop_ready(display->get())) {
        if (stop_requested || now_ms() >= deadline) {
            return fail("no window manager and compositing manager on the display");
        }
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return 0;
}

int run(const std::vector<std::string_view>& args) {
    const char* usage =
        "usage: window_probe desktop-ready [--timeout-ms N]\n"
        "       window_probe launch --until unmap:NAME|title:PREFIX|exit [--memory-after-ms N]\n"
        "                           [--hot-key-pairs N] [--timeout-ms N] -- PROGRAM [ARG...]";
    if (args.empty()) return fail(usage);
    const std::vector<std::string_view> rest(args.begin() + 1, args.end());
    if (args[0] == "desktop-ready") {
        int timeout_ms = 10000;
        if (rest.size() == 2 && rest[0] == "--timeout-ms") {
            auto count = parse_count(rest[0], rest[1]);
            if (!count) return fail(count.error());
            timeout_ms = *count;
        } else if (!rest.empty()) {
            return fail(usage);
        }
        return wait_for_desktop(timeout_ms);
    }
    if (args[0] == "launch") {
        auto options = parse_launch(rest);
        if (!options) return fail(options.error() + "\n" + usage);
        return launch(*options);
    }
    return fail(usage);
}

}  // namespace

}  // namespace inkveil::bench

int main(int argc, char** argv) {
    inkveil::bench::install_stop_handlers();
    return inkveil::bench::run(std::vector<std::string_view>(argv + 1, argv + argc));
}
