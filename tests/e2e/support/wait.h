// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <type_traits>

#include "tests/e2e/support/deadline.h"

namespace inkveil::e2e {

/// How often `wait_until` asks its predicate by default.
inline constexpr std::chrono::milliseconds kPollInterval{10};

/// The gap left between two synthetic input events whose separation matters, such as the
/// pointer moves of a drag: the web engine merges moves that arrive close together.
inline constexpr std::chrono::milliseconds kInputPacing{20};

/// Asks `predicate` every `poll` until it holds or `deadline` passes. The result converts to
/// bool; on a timeout its message says what was awaited and for how long, and, when the
/// predicate returns a testing::AssertionResult rather than a bool, the predicate's last
/// message (say, which colour a pixel had instead). For example
/// `EXPECT_TRUE(wait_until("the window to map", [&] { ... }, Deadline::in(10s)));`.
template <typename Predicate>
testing::AssertionResult wait_until(std::string_view what, Predicate&& predicate, Deadline deadline,
                                    std::chrono::milliseconds poll = kPollInterval);

/// `wait_until` for a predicate that explains itself; the template forwards to it.
testing::AssertionResult wait_until_explained(
    std::string_view what, const std::function<testing::AssertionResult()>& predicate,
    Deadline deadline, std::chrono::milliseconds poll);

template <typename Predicate>
testing::AssertionResult wait_until(std::string_view what, Predicate&& predicate, Deadline deadline,
                                    std::chrono::milliseconds poll) {
    return wait_until_explained(
        what,
        [&]() -> testing::AssertionResult {
            if constexpr (std::is_same_v<std::invoke_result_t<Predicate&>,
                                         testing::AssertionResult>)
                return predicate();
            else
                return static_cast<bool>(predicate()) ? testing::AssertionSuccess()
                                                      : testing::AssertionFailure();
        },
        deadline, poll);
}

/// Paces synthetic input: leaves `gap` between two events so that the receiver sees them as
/// separate. This is input timing, not a wait for anything; waits use `wait_until`.
void pace_input(std::chrono::milliseconds gap = kInputPacing);

}  // namespace inkveil::e2e
