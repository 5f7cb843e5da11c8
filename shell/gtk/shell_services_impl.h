// SPDX-License-Identifier: MIT
#pragma once

#include "shell/core/shell_services.h"

namespace casement {
struct ShellState;
}

namespace casement::gtk {

/// The shell's services for module calls on worker threads: each operation is handed to the
/// main thread. Window operations return once queued; queries wait for the main thread's answer.
class GtkShellServices final : public ShellServices {
public:
    explicit GtkShellServices(ShellState& state) : m_state(state) {}

    void show(const std::string& label) override;
    void hide(const std::string& label) override;
    void set_focus(const std::string& label) override;
    void close(const std::string& label) override;
    std::expected<std::optional<MonitorInfo>, Error> current_monitor(const std::string& label) override;
    std::expected<void, Error> register_shortcut(const std::string& accelerator_text,
                                                 std::shared_ptr<WindowHandle> page,
                                                 CallbackId handler) override;
    std::expected<void, Error> unregister_shortcut(const std::string& accelerator_text,
                                                   std::shared_ptr<WindowHandle> page) override;
    std::expected<void, Error> open_uri(const std::string& target,
                                        const std::optional<std::string>& with) override;

private:
    ShellState& m_state;
};

}  // namespace casement::gtk
