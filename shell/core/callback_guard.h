// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <source_location>
#include <utility>

#include "fault.h"

namespace casement {

/// Runs `body` inside a C callback, so that no exception crosses into C: a fault there is a
/// fault of the main thread, reported, and it ends the process.
template <typename Body>
decltype(auto) guard_callback(Body&& body,
                              std::source_location where = std::source_location::current()) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const Fault& fault) {
        stop_process(fault.what(), fault.where(), FaultOrigin::Thrown);
    } catch (const std::exception& error) {
        stop_process(error.what(), where, FaultOrigin::Thrown);
    } catch (...) {
        stop_process("unknown fault", where, FaultOrigin::Thrown);
    }
}

}  // namespace casement
