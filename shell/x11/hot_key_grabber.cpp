// SPDX-License-Identifier: MIT
#include "hot_key_grabber.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <memory>
#include <span>
#include <tuple>

#include "shell/core/callback_guard.h"
#include "shell/glib/owned.h"

namespace casement::x11 {

namespace {

Display* xdisplay_of(GdkDisplay* display) {
    return gdk_x11_display_get_xdisplay(display);
}

/// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* display) {
    // XKeysymToKeycode gives 0 when no key of the current map produces Num Lock, and then no
    // modifier bit can belong to it.
    const auto num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    if (num_lock == 0) return 0;
    // The unique_ptr hands the modifier map to XFreeModifiermap on every return below, including
    // the early one from inside the loop.
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(XGetModifierMapping(display),
                                                                      &XFreeModifiermap);
    if (!map) return 0;
    // The map holds 8 rows of max_keypermod key codes, one row per modifier bit in order; a Num
    // Lock key found in row 4 gives 1 << 4, the Mod2 bit.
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

// m_num_lock is read once here and is refreshed only by follow_keyboard_map when the keyboard map
// changes.
HotKeyGrabber::HotKeyGrabber(GdkDisplay* display)
    : m_display(display),
      m_root(gdk_get_default_root_window()),
      m_keymap(gdk_keymap_get_for_display(display)),
      m_num_lock(num_lock_mask(xdisplay_of(display))) {
    // Every window's events: a key's release may reach one of ours rather than the root.
    gdk_window_add_filter(nullptr, &HotKeyGrabber::filter, this);
    // Each keys-changed signal from the keymap runs follow_keyboard_map, which moves the grabs to
    // the keys that now give their symbols.
    m_keys_changed = glib::SignalGuard(
        m_keymap, g_signal_connect(m_keymap, "keys-changed",
                                   G_CALLBACK(&HotKeyGrabber::on_keys_changed), this));
}

HotKeyGrabber::~HotKeyGrabber() {
    // The filter is removed first, so no X event can reach handle through this pointer once the
    // object is gone.
    gdk_window_remove_filter(nullptr, &HotKeyGrabber::filter, this);
    for (const auto& shortcut : m_shortcuts.shortcuts()) release(shortcut);
}

unsigned HotKeyGrabber::key_for(unsigned long keysym) const {
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(m_keymap, static_cast<guint>(keysym), &entries,
                                           &count)) {
        return 0;
    }
    const glib::Owned<GdkKeymapKey, &g_free> owned(entries);
    // The key that gives the symbol in the first layout with the fewest modifiers, as typing does.
    const auto best = std::ranges::min(
        std::span(entries, static_cast<std::size_t>(count)), {}, [](const GdkKeymapKey& entry) {
            return std::tuple(entry.group, entry.level, entry.keycode);
        });
    return best.keycode;
}

std::vector<unsigned> HotKeyGrabber::lock_variants() const {
    // A grab matches the modifier state exactly, so Caps Lock and Num Lock each need their own.
    std::vector<unsigned> variants{0, LockMask, m_num_lock, LockMask | m_num_lock};
    std::ranges::sort(variants);
    const auto unique_end = std::ranges::unique(variants).begin();
    variants.erase(unique_end, variants.end());
    return variants;
}

std::expected<void, Error> HotKeyGrabber::grab(std::string name, std::string owner,
                                               KeyCombination combination, Handler handler) {
    Shortcut shortcut{std::move(name),
                      std::move(owner),
                      static_cast<std::uint32_t>(combination.keysym),
                      combination.modifiers,
                      key_for(combination.keysym),
                      std::move(handler)};
    // The checks come in a fixed order: a taken shortcut first, then a missing key, then an X
    // refusal. A shortcut is added only after every variant is grabbed, so m_shortcuts never lists
    // a failed grab.
    if (m_shortcuts.taken(shortcut)) {
        return std::unexpected(
            Error{ErrorKind::Shortcut, shortcut.name + " is already registered"});
    }
    if (shortcut.key == 0) {
        return std::unexpected(Error{
            ErrorKind::Shortcut, "no key of this keyboard produces the key of " + shortcut.name});
    }
    if (const int error = take(shortcut.key, shortcut.modifiers); error != 0) {
        // BadAccess is the X error for a key combination that another client already grabs.
        const std::string reason =
            error == BadAccess ? "another program holds it"
                               : "the X server refused it (error " + std::to_string(error) + ")";
        return std::unexpected(Error{ErrorKind::Shortcut, "could not register the hot key " +
                                                              shortcut.name + ": " + reason});
    }
    m_shortcuts.add(std::move(shortcut));
    return {};
}

bool HotKeyGrabber::ungrab(std::string_view name, std::string_view owner) {
    const auto removed = m_shortcuts.remove(name, owner);
    if (!removed) return false;
    release(*removed);
    return true;
}

void HotKeyGrabber::ungrab_owned_by(std::string_view owner) {
    for (const auto& shortcut : m_shortcuts.remove_owned_by(owner)) release(shortcut);
}

void HotKeyGrabber::on_keys_changed(GdkKeymap*, gpointer self) {
    guard_callback([&] { static_cast<HotKeyGrabber*>(self)->follow_keyboard_map(); });
}

void HotKeyGrabber::follow_keyboard_map() {
    const unsigned num_lock = num_lock_mask(xdisplay_of(m_display));
    const auto& shortcuts = m_shortcuts.shortcuts();
    // A shortcut counts as moved when its symbol now maps to another key code, including one that
    // had key 0 and has a key now.
    const bool moved = std::ranges::any_of(shortcuts, [&](const Shortcut& shortcut) {
        return key_for(shortcut.symbol) != shortcut.key;
    });
    // The map is announced more than once per change; a grab that stands is left alone.
    if (!moved && num_lock == m_num_lock) return;
    // The old grabs must be released before m_num_lock changes, because release builds its
    // variants from m_num_lock. Releasing afterwards would miss the lock variants that were
    // actually grabbed.
    for (const auto& shortcut : shortcuts) release(shortcut);
    m_num_lock = num_lock;
    m_shortcuts.rekey([&](const Shortcut& shortcut) -> unsigned {
        // A key that another program holds, or none at all, leaves the shortcut registered
        // without a key until a later map gives it one.
        const unsigned key = key_for(shortcut.symbol);
        // By now m_num_lock holds the new mask, so each new grab covers the lock variants of the
        // new map.
        return key != 0 && take(key, shortcut.modifiers) == 0 ? key : 0;
    });
}

int HotKeyGrabber::take(unsigned key, unsigned modifiers) {
    auto* display = xdisplay_of(m_display);
    const auto root = gdk_x11_window_get_xid(m_root);
    gdk_x11_display_error_trap_push(m_display);
    for (const auto lock : lock_variants()) {
        XGrabKey(display, static_cast<int>(key), modifiers | lock, root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    // XSync makes the server process every XGrabKey and report its errors while the trap is still
    // pushed, so the pop sees them.
    XSync(display, False);
    const int error = gdk_x11_display_error_trap_pop(m_display);
    // Whichever variants were taken go back, so that a failed grab holds nothing.
    if (error != 0) release(key, modifiers);
    return error;
}

void HotKeyGrabber::release(const Shortcut& shortcut) {
    // A shortcut that no key of the current map gives holds no grab.
    if (shortcut.key != 0) release(shortcut.key, shortcut.modifiers);
}

void HotKeyGrabber::release(unsigned key, unsigned modifiers) {
    auto* display = xdisplay_of(m_display);
    const auto root = gdk_x11_window_get_xid(m_root);
    gdk_x11_display_error_trap_push(m_display);
    for (const auto lock : lock_variants()) {
        XUngrabKey(display, static_cast<int>(key), modifiers | lock, root);
    }
    // Errors are dropped, for example from ungrabbing a variant that was never taken after a
    // partial failure.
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
    // Releases are matched on any window, but only presses on the root window count, since those
    // come through the passive grab. A press delivered to one of this program's own windows is not
    // a hot key.
    if (event->type == KeyRelease) {
        verdict = m_shortcuts.release(key.keycode);
    } else if (key.window == gdk_x11_window_get_xid(m_root)) {
        // The lock bits are cleared so the state compares with the registered modifiers. For
        // example, Control with Num Lock on Mod2 (4 | 16 = 20) becomes 4.
        verdict = m_shortcuts.press(key.keycode, key.state & ~(LockMask | m_num_lock));
    }
    if (verdict.fired) {
        if (const auto* shortcut = m_shortcuts.find(*verdict.fired)) {
            // The handler may change the shortcuts.
            auto handler = shortcut->handler;
            handler();
        }
    }
    // GDK_FILTER_REMOVE drops the event, so GDK does not deliver a consumed key to any window.
    return verdict.consumed ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace casement::x11
