// SPDX-License-Identifier: MIT
#include "tests/e2e/support/deadline.h"

#include <algorithm>
#include <limits>

namespace inkveil::e2e {

Clock::duration Deadline::remaining() const {
    return std::max(m_when - Clock::now(), Clock::duration::zero());
}

int Deadline::remaining_ms() const {
    // Rounded up so that 0.4 ms left gives 1 rather than 0, and clamped before the cast so that a
    // distant deadline cannot overflow int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(remaining()).count();
    return static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
}

}  // namespace inkveil::e2e
