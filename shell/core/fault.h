// SPDX-License-Identifier: MIT
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace casement {

/// An unrecoverable failure of one unit of work (a task, or start-up itself). Thrown where it
/// happens, caught at the edge of the task or of `main`, then written as the fault report.
class Fault : public std::runtime_error {
public:
    explicit Fault(std::string message,
                   std::source_location where = std::source_location::current());
    const std::source_location& where() const noexcept { return m_where; }

private:
    std::source_location m_where;
};

/// Names the calling thread for fault reports, and for the system too, except the process's
/// main thread: its system name stays the program's, as the process is known by it.
void set_current_thread_name(std::string name);
/// The calling thread's name; "main" for the thread that set it so at start-up.
std::string current_thread_name();

/// How a fault reached its report, which decides how a debugger can stop where it happened.
enum class FaultOrigin {
    /// Thrown where it happened and caught at the edge of a task or callback.
    Thrown,
    /// Found by code that stops the process itself, with `stop_process`; nothing is thrown.
    Stopped,
};

/// Writes the default fault report to the error output:
///   thread 'NAME' failed at FILE:LINE:COLUMN: MESSAGE
/// and, for the first fault of the process only, one line on how to get a backtrace for a
/// fault of that origin.
void report_fault(std::string_view message, const std::source_location& where,
                  FaultOrigin origin = FaultOrigin::Thrown);

/// Writes the fault report, flushes standard output and ends the process with code 101:
/// what an unexpected fault on the main thread, or a failed start-up, does.
[[noreturn]] void stop_process(std::string_view message, const std::source_location& where,
                               FaultOrigin origin = FaultOrigin::Stopped);

}  // namespace casement
