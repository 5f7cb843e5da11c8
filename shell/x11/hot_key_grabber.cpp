// SPDX-License-Identifier: MIT
#include "hot_key_grabber.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <memory>

#include "shell/core/callback_guard.h"

namespace casement::x11 {

namespace {

Display* xdisplay_of(GdkDisplay* display) { return gdk_x11_display_get_xdisplay(display); }

/// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* display) {
    const auto num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    if (num_lock == 0) return 0;
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(XGetModifierMapping(display),
                                                                       &XFreeModifiermap);
    if (!map) return 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
                return 1u << modifier;
            }
        }
    }
    return 0;
}

}  // namespace

HotKeyGrabber::HotKeyGrabber(GdkDisplay* display)
    : m_display(display), m_root(gdk_get_default_root_window()) {
    // Every window's events: a key's release may reach one of ours rather than the root.
    gdk_window_add_filter(nullptr, &HotKeyGrabber::filter, this);
}

HotKeyGrabber::~HotKeyGrabber() {
    gdk_window_remove_filter(nullptr, &HotKeyGrabber::filter, this);
    for (const auto& grab : m_grabs) release(grab);
}

std::vector<unsigned> HotKeyGrabber::lock_variants() const {
    // A grab matches the modifier state exactly, so Caps Lock and Num Lock each need their own.
    const unsigned num_lock = num_lock_mask(xdisplay_of(m_display));
    return {0, LockMask, num_lock, LockMask | num_lock};
}

std::expected<void, Error> HotKeyGrabber::grab(std::string name, std::string owner,
                                               KeyCombination combination, Handler handler) {
    auto* display = xdisplay_of(m_display);
    const auto keycode = XKeysymToKeycode(display, combination.keysym);
    if (keycode == 0) {
        return std::unexpected(
            Error{ErrorKind::Shortcut, "no key of this keyboard produces the key of " + name});
    }
    if (m_presses.taken(keycode, combination.modifiers)) {
        return std::unexpected(Error{ErrorKind::Shortcut, name + " is already registered"});
    }
    const auto root = gdk_x11_window_get_xid(m_root);
    auto variants = lock_variants();
    std::ranges::sort(variants);
    const auto unique_end = std::ranges::unique(variants).begin();
    variants.erase(unique_end, variants.end());

    gdk_x11_display_error_trap_push(m_display);
    for (const auto lock : variants) {
        XGrabKey(display, keycode, combination.modifiers | lock, root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    XSync(display, False);
    const int error = gdk_x11_display_error_trap_pop(m_display);
    Grab grab{std::move(name), std::move(owner), keycode, combination.modifiers, std::move(handler)};
    if (error != 0) {
        release(grab);
        const std::string reason = error == BadAccess ? "another program holds it"
                                                      : "the X server refused it (error " +
                                                            std::to_string(error) + ")";
        return std::unexpected(
            Error{ErrorKind::Shortcut, "could not register the hot key " + grab.name + ": " + reason});
    }
    m_presses.add(grab.name, grab.keycode, grab.modifiers);
    m_grabs.push_back(std::move(grab));
    return {};
}

bool HotKeyGrabber::ungrab(std::string_view name) {
    const auto found = std::ranges::find(m_grabs, name, &Grab::name);
    if (found == m_grabs.end()) return false;
    release(*found);
    m_presses.remove(found->name);
    m_grabs.erase(found);
    return true;
}

void HotKeyGrabber::ungrab_owned_by(std::string_view owner) {
    std::erase_if(m_grabs, [&](const Grab& grab) {
        if (grab.owner != owner) return false;
        release(grab);
        m_presses.remove(grab.name);
        return true;
    });
}

void HotKeyGrabber::release(const Grab& grab) {
    auto* display = xdisplay_of(m_display);
    const auto root = gdk_x11_window_get_xid(m_root);
    gdk_x11_display_error_trap_push(m_display);
    for (const auto lock : lock_variants()) {
        XUngrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | lock, root);
    }
    gdk_x11_display_error_trap_pop_ignored(m_display);
}

GdkFilterReturn HotKeyGrabber::filter(GdkXEvent* event, GdkEvent*, gpointer self) {
    return guard_callback([&] { return static_cast<HotKeyGrabber*>(self)->handle(event); });
}

GdkFilterReturn HotKeyGrabber::handle(const void* raw) {
    const auto* event = static_cast<const XEvent*>(raw);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const auto& key = event->xkey;
    KeyVerdict verdict;
    if (event->type == KeyRelease) {
        verdict = m_presses.release(key.keycode);
    } else if (key.window == gdk_x11_window_get_xid(m_root)) {
        const unsigned ignored = LockMask | num_lock_mask(xdisplay_of(m_display));
        verdict = m_presses.press(key.keycode, key.state & ~ignored);
    }
    if (verdict.fired) {
        const auto found = std::ranges::find(m_grabs, *verdict.fired, &Grab::name);
        if (found != m_grabs.end()) {
            // The handler may change the grabs.
            auto handler = found->handler;
            handler();
        }
    }
    return verdict.consumed ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace casement::x11
