// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace casement {

/// A shared handle to one of the shell's windows, as commands and replies see it.
/// Safe to hold and use on any thread; the window itself lives on the main thread.
class WindowHandle {
public:
    virtual ~WindowHandle() = default;

    /// The window's label, e.g. "main". Fixed for the window's life.
    virtual const std::string& label() const = 0;

    /// Runs `script` in the window's page. On the main thread it is handed to the web view
    /// before this returns; from any other thread it travels through the event-loop proxy,
    /// in the order of arrival. Dropped silently when the window or its page is gone.
    virtual void evaluate_script(std::string script) = 0;
};

}  // namespace casement
