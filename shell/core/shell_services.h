// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "command_request.h"
#include "error.h"
#include "monitor_info.h"
#include "window_handle.h"

namespace casement {

/// What the shell modules need from the windowing side, which implements it. Every member
/// is called on a worker thread of the task runtime, never on the main thread.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    /// Queues the operation for the window labelled `label` on the main thread and returns at
    /// once; the main thread drops it when no such window exists by then.
    virtual void show(const std::string& label) = 0;
    virtual void hide(const std::string& label) = 0;
    virtual void set_focus(const std::string& label) = 0;
    virtual void close(const std::string& label) = 0;

    /// The monitor that holds the window labelled `label`, looked up on the main thread while
    /// the caller waits; nothing when there is no monitor, an error when there is no window.
    virtual std::expected<std::optional<MonitorInfo>, Error> current_monitor(
        const std::string& label) = 0;

    /// Takes the shortcut `accelerator_text` system-wide; each press then calls the page
    /// callback `handler` in `page` with the text. Waits for the main thread's answer, so a
    /// combination that the system refuses comes back as the error.
    virtual std::expected<void, Error> register_shortcut(const std::string& accelerator_text,
                                                         std::shared_ptr<WindowHandle> page,
                                                         CallbackId handler) = 0;

    /// Gives up the shortcut `accelerator_text` that `page` took by `register_shortcut`; a
    /// page that has been replaced meanwhile changes nothing.
    virtual std::expected<void, Error> unregister_shortcut(const std::string& accelerator_text,
                                                           std::shared_ptr<WindowHandle> page) = 0;

    /// Hands `target` to the system to open, with the program `with` when one is named.
    virtual std::expected<void, Error> open_uri(const std::string& target,
                                                const std::optional<std::string>& with) = 0;
};

}  // namespace casement
