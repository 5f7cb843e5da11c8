// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>

#include "tests/e2e/support/deadline.h"
#include "tests/e2e/support/x_types.h"

union _XEvent;

namespace inkveil::bench {

using e2e::Clock;
using e2e::WindowId;

/// Something that happened to a top-level window, stamped when the probe read the event.
struct WindowChange {
    enum class Kind { Mapped, Unmapped, Renamed };
    Kind kind;
    WindowId window;
    Clock::time_point at;
};

/// Follows every top-level window of a display: as soon as the server reports a new one, the
/// watcher asks for its own map, unmap and property events, so a client's window is seen even
/// after the window manager has put it into a frame.
class WindowWatcher {
public:
    /// Asks for creation events on the root and follows the windows that already exist.
    explicit WindowWatcher(e2e::XDisplay* display);

    /// Reads the events queued on the connection, stamped `at`, until `seen` accepts the change
    /// one of them stands for, and returns that change; the events after it stay queued.
    std::optional<WindowChange> read_queued(Clock::time_point at,
                                            const std::function<bool(const WindowChange&)>& seen);

    /// When the window was first seen mapped, if it has been.
    std::optional<Clock::time_point> first_mapped(WindowId window) const;

private:
    /// The change that `event` stands for, stamped `at`; nothing for other events.
    std::optional<WindowChange> handle(const _XEvent& event, Clock::time_point at);
    /// Starts following `window`; true when it is already mapped.
    bool follow(WindowId window);

    e2e::XDisplay* m_display;
    unsigned long m_net_wm_name;
    std::unordered_map<WindowId, Clock::time_point> m_first_mapped;
};

}  // namespace inkveil::bench
