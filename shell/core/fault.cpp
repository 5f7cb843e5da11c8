// SPDX-License-Identifier: MIT
#include "fault.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace casement {

namespace {

thread_local std::string t_thread_name = "unnamed";
std::atomic<bool> g_hint_given{false};

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

Fault::Fault(std::string message, std::source_location where)
    : std::runtime_error(std::move(message)), m_where(where) {}

void set_current_thread_name(std::string name) {
    // The system name of the main thread is the process's name, which ps, pgrep and kill go
    // by. The system keeps at most 15 bytes of a thread's name.
    if (::gettid() != ::getpid())
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    t_thread_name = std::move(name);
}

std::string current_thread_name() { return t_thread_name; }

void report_fault(std::string_view message, const std::source_location& where, FaultOrigin origin) {
    std::string report = "thread '" + t_thread_name + "' failed at " + where.file_name() + ":" +
                         std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                         ": ";
    report.append(message);
    report += '\n';
    if (!g_hint_given.exchange(true)) {
        // Where a debugger stops with the stack of the fault still in place.
        report += origin == FaultOrigin::Thrown
                      ? "note: for a backtrace, run the program under gdb with `catch throw` set\n"
                      : "note: for a backtrace, run the program under gdb with "
                        "`break casement::stop_process` set\n";
    }
    // One write, so that reports of concurrent faults do not interleave.
    write_all(STDERR_FILENO, report);
}

void stop_process(std::string_view message, const std::source_location& where, FaultOrigin origin) {
    report_fault(message, where, origin);
    std::fflush(nullptr);
    std::_Exit(101);
}

}  // namespace casement
