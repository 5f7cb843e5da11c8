// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace inkveil::e2e {

using Clock = std::chrono::steady_clock;

/// A point in time by which a wait gives up. Every wait of the end-to-end support takes one,
/// so a test states how long it is willing to wait for each observable event.
class Deadline {
public:
    /// The deadline `duration` from now.
    static Deadline in(Clock::duration duration) { return Deadline(Clock::now() + duration); }
    /// The deadline at a fixed time point.
    static Deadline at(Clock::time_point when) { return Deadline(when); }

    /// Whether the deadline has passed.
    bool expired() const { return Clock::now() >= m_when; }
    /// The time left, never negative.
    Clock::duration remaining() const;
    /// The time left in whole milliseconds, rounded up, for poll(2) and friends.
    int remaining_ms() const;
    /// The earlier of this deadline and `other`.
    Deadline earlier(Deadline other) const { return other.m_when < m_when ? other : *this; }
    Clock::time_point when() const { return m_when; }

private:
    explicit Deadline(Clock::time_point when) : m_when(when) {}

    Clock::time_point m_when;
};

}  // namespace inkveil::e2e
