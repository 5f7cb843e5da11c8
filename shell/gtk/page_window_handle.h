// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "main_loop_proxy.h"
#include "shell/core/window_handle.h"
#include "window.h"

namespace casement::gtk {

/// The handle that commands and replies hold on a window: usable from any thread, it reaches
/// the window only on the main thread, and only while the window exists.
class PageWindowHandle final : public WindowHandle {
public:
    PageWindowHandle(std::string label, std::weak_ptr<Window> window, MainLoopProxy& proxy)
        : m_label(std::move(label)), m_window(std::move(window)), m_proxy(proxy) {}

    const std::string& label() const override { return m_label; }

    void evaluate_script(std::string script) override {
        if (m_proxy.on_main_thread()) {
            if (auto window = m_window.lock()) window->evaluate_script(script);
            return;
        }
        m_proxy.send([window = m_window, script = std::move(script)] {
            if (auto alive = window.lock()) alive->evaluate_script(script);
        });
    }

private:
    std::string m_label;
    std::weak_ptr<Window> m_window;
    MainLoopProxy& m_proxy;
};

}  // namespace casement::gtk
