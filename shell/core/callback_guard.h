// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <source_location>
#include <utility>

#include "fault.h"

namespace casement {

/// Writes the fault report, flushes standard output and ends the process with code 101:
/// what an unexpected fault on the main thread does.
[[noreturn]] inline void stop_process(std::string_view message, const std::source_location& where) {
    report_fault(message, where);
    std::fflush(nullptr);
    std::_Exit(101);
}

/// Runs `body` inside a C callback, so that no exception crosses into C: a fault there is a
/// fault of the main thread, reported, and it ends the process.
template <typename Body>
decltype(auto) guard_callback(Body&& body,
                              std::source_location where = std::source_location::current()) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const Fault& fault) {
        stop_process(fault.what(), fault.where());
    } catch (const std::exception& error) {
        stop_process(error.what(), where);
    } catch (...) {
        stop_process("unknown fault", where);
    }
}

}  // namespace casement
