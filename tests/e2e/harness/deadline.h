// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>

namespace inkveil::e2e {

/// A point in time by which a wait gives up. One deadline may be shared by several steps.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    /// The deadline `timeout` from now.
    static Deadline in(Clock::duration timeout) { return Deadline(Clock::now() + timeout); }

    bool expired() const { return Clock::now() >= m_at; }
    /// The time left, never negative.
    Clock::duration remaining() const {
        return std::max(m_at - Clock::now(), Clock::duration::zero());
    }
    /// The earlier of this deadline and `other`.
    Deadline earliest(Deadline other) const { return Deadline(std::min(m_at, other.m_at)); }

private:
    explicit Deadline(Clock::time_point at) : m_at(at) {}
    Clock::time_point m_at;
};

}  // namespace inkveil::e2e
