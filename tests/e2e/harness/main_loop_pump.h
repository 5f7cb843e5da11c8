// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "tests/e2e/support/deadline.h"

namespace inkveil::e2e {

/// Runs the main thread's default GLib main context, one iteration at a time, until `done`
/// holds (true) or the deadline passes (false). Blocks in the loop between events, never in a
/// sleep: a timer at the deadline wakes it.
bool pump_until(const std::function<bool()>& done, Deadline deadline);

/// Dispatches what is ready now, at most `turns` iterations, without blocking.
void pump_pending(int turns);

}  // namespace inkveil::e2e
