// SPDX-License-Identifier: MIT
#include "shell_services_impl.h"

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <future>

#include "shell/core/accelerator.h"
#include "shell/core/reply_script.h"
#include "shell/glib/owned.h"
#include "shell_state.h"

namespace casement::gtk {

namespace {

/// Runs `work` on the main thread and waits for its result.
template <typename Result>
Result on_main_thread(MainLoopProxy& proxy, std::move_only_function<Result()> work) {
    // On the main thread the work runs at once: posting it and waiting would block the very loop
    // that has to run it, and nothing would ever answer.
    if (proxy.on_main_thread()) return work();
    std::promise<Result> promise;
    auto result = promise.get_future();
    // Taking the promise and the work by reference holds up because this frame waits in `get()`
    // below until the posted lambda has set the value.
    proxy.send([&promise, &work] { promise.set_value(work()); });
    return result.get();
}

// Returns once the call is queued, without waiting. The label is copied because the caller's
// string may be gone by then. The window is looked up only when the main thread runs the call, so
// a label with no window at that moment does nothing and reports nothing.
void on_window(ShellState& state, const std::string& label, void (Window::*operation)()) {
    state.proxy->send([&state, label, operation] {
        if (auto window = state.window(label)) ((*window).*operation)();
    });
}

Error page_gone(const std::string& accelerator_text) {
    return Error{ErrorKind::Shortcut, "the page that asked for " + accelerator_text + " is gone"};
}

Error no_window(const std::string& label) {
    return Error{ErrorKind::Window, "there is no window labelled `" + label + "`"};
}

// Alt maps to X's Mod1 and Super to Mod4. Control+Shift, for example, gives `ControlMask |
// ShiftMask` with the accelerator's keysym unchanged.
x11::KeyCombination to_combination(const Accelerator& accelerator) {
    unsigned mask = 0;
    if (accelerator.modifiers.has(Modifier::Control)) mask |= ControlMask;
    if (accelerator.modifiers.has(Modifier::Shift)) mask |= ShiftMask;
    if (accelerator.modifiers.has(Modifier::Alt)) mask |= Mod1Mask;
    if (accelerator.modifiers.has(Modifier::Super)) mask |= Mod4Mask;
    return {mask, accelerator.keysym};
}

// GDK gives `GDK_KEY_VoidSymbol` for a name it does not know, and this turns that into 0 before
// the parser sees it.
std::uint32_t key_from_name(const std::string& name) {
    const auto key = gdk_keyval_from_name(name.c_str());
    return key == GDK_KEY_VoidSymbol ? 0 : key;
}

}  // namespace

// All four only queue the operation, so none of them can report a missing window.
void GtkShellServices::show(const std::string& label) { on_window(m_state, label, &Window::show); }
void GtkShellServices::hide(const std::string& label) { on_window(m_state, label, &Window::hide); }
void GtkShellServices::set_focus(const std::string& label) { on_window(m_state, label, &Window::focus); }
void GtkShellServices::close(const std::string& label) { on_window(m_state, label, &Window::close); }

std::expected<std::optional<MonitorInfo>, Error> GtkShellServices::current_monitor(
    const std::string& label) {
    using Result = std::expected<std::optional<MonitorInfo>, Error>;
    // The window maps belong to the main thread, so even this lookup waits there. A missing label
    // is an error, while a window that lies on no monitor gives an empty result.
    return on_main_thread<Result>(*m_state.proxy, [&]() -> Result {
        auto window = m_state.window(label);
        if (!window) return std::unexpected(no_window(label));
        return window->current_monitor();
    });
}

std::expected<void, Error> GtkShellServices::register_shortcut(const std::string& accelerator_text,
                                                               std::shared_ptr<WindowHandle> page,
                                                               CallbackId handler) {
    using Result = std::expected<void, Error>;
    return on_main_thread<Result>(*m_state.proxy, [&]() -> Result {
        // A call that waited while its page was replaced takes nothing for the page after it.
        if (m_state.handle(page->label()) != page) {
            return std::unexpected(page_gone(accelerator_text));
        }
        // Key names are resolved with GDK's keysym table through `key_from_name`.
        auto accelerator = parse_accelerator(accelerator_text, &key_from_name);
        if (!accelerator) return std::unexpected(accelerator.error());
        // The grab is keyed by the accelerator text and the page's label. The callback holds the
        // page handle, which keeps it alive as long as the grab lasts, and answers by running a
        // reply script in that page.
        return m_state.hot_keys->grab(accelerator_text, page->label(), to_combination(*accelerator),
                                      [page, handler, accelerator_text] {
                                          page->evaluate_script(make_reply_script(handler, accelerator_text));
                                      });
    });
}

std::expected<void, Error> GtkShellServices::unregister_shortcut(
    const std::string& accelerator_text, std::shared_ptr<WindowHandle> page) {
    using Result = std::expected<void, Error>;
    return on_main_thread<Result>(*m_state.proxy, [&]() -> Result {
        // A call that waited while its page was replaced gives up nothing of the page after it.
        if (m_state.handle(page->label()) != page) {
            return std::unexpected(page_gone(accelerator_text));
        }
        // `ungrab` is false when this text is not grabbed for this label, which includes a
        // shortcut that a different page registered.
        if (m_state.hot_keys->ungrab(accelerator_text, page->label())) return {};
        return std::unexpected(Error{ErrorKind::Shortcut, accelerator_text + " is not registered"});
    });
}

std::expected<void, Error> GtkShellServices::open_uri(const std::string& target,
                                                      const std::optional<std::string>& with) {
    using Result = std::expected<void, Error>;
    // This is refused before anything is sent to the main thread.
    if (with) {
        // No program may be run by name: the scope's table of named programs is empty.
        return std::unexpected(Error{ErrorKind::Scope, "opening with the program `" + *with +
                                                           "` is not allowed; no program may be run by name"});
    }
    return on_main_thread<Result>(*m_state.proxy, [&]() -> Result {
        // One URI for the desktop's default handler, never a command line.
        glib::ErrorPtr error;
        // No launch context is passed. On failure the GError's message becomes an Io error.
        if (g_app_info_launch_default_for_uri(target.c_str(), nullptr, glib::ErrorOut(error))) return {};
        return std::unexpected(Error{ErrorKind::Io, glib::message_of(error)});
    });
}

}  // namespace casement::gtk
