// SPDX-License-Identifier: MIT
#include "tests/e2e/support/wait.h"

#include <algorithm>
#include <thread>

namespace inkveil::e2e {

testing::AssertionResult wait_until_explained(
    std::string_view what, const std::function<testing::AssertionResult()>& predicate,
    Deadline deadline, std::chrono::milliseconds poll) {
    const auto started = Clock::now();
    for (;;) {
        // The predicate is asked before the deadline is checked, so it runs at least once even
        // when the deadline has already passed.
        testing::AssertionResult result = predicate();
        if (result) return result;
        if (deadline.expired()) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            auto failure = testing::AssertionFailure()
                           << "timed out after " << waited.count() << " ms waiting for " << what;
            const std::string last = result.message();
            // A bare bool predicate's failure has no message, so nothing is added for it.
            if (!last.empty()) failure << " (last: " << last << ")";
            return failure;
        }
        // Sleeps for poll but no longer than the time left, and at least one clock tick. With poll
        // 10 ms and 3 ms left, it sleeps 3 ms and then checks a final time.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(poll, std::max(deadline.remaining(), Clock::duration(1))));
    }
}

// A plain sleep on the calling thread, with no check of any condition.
void pace_input(std::chrono::milliseconds gap) {
    std::this_thread::sleep_for(gap);
}

}  // namespace inkveil::e2e
