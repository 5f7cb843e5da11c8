// SPDX-License-Identifier: MIT
#pragma once

#include <gdk/gdk.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/error.h"
#include "shell/core/shortcut_presses.h"
#include "shell/glib/signal_guard.h"

namespace casement::x11 {

/// A key and the X modifier mask (ControlMask, ShiftMask, Mod1Mask, Mod4Mask) held with it.
struct KeyCombination {
    unsigned modifiers = 0;
    unsigned long keysym = 0;
};

/// System-wide hot keys: passive key grabs on the root window, seen through a GDK filter.
/// Each physical press fires once; the auto-repeat of a held key is ignored. A grab is made
/// by key code, so on each new keyboard map every hot key is grabbed again at the key that
/// now gives its key symbol.
class HotKeyGrabber {
public:
    using Handler = std::function<void()>;

    explicit HotKeyGrabber(GdkDisplay* display);
    ~HotKeyGrabber();
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    /// Grabs `combination` under `name` for `owner`; fails when the name or the combination is
    /// registered already, another client holds it or no key of the keyboard produces the key.
    std::expected<void, Error> grab(std::string name, std::string owner, KeyCombination combination,
                                    Handler handler);
    /// Releases the grab named `name` that was made for `owner`; false when there is none.
    bool ungrab(std::string_view name, std::string_view owner);
    /// Releases every grab made for `owner`.
    void ungrab_owned_by(std::string_view owner);

private:
    static GdkFilterReturn filter(GdkXEvent* event, GdkEvent*, gpointer self);
    static void on_keys_changed(GdkKeymap*, gpointer self);
    GdkFilterReturn handle(const void* event);
    void follow_keyboard_map();
    unsigned key_for(unsigned long keysym) const;
    std::vector<unsigned> lock_variants() const;
    /// Grabs `key` with `modifiers` under every lock variant; the X error code, 0 for none.
    int take(unsigned key, unsigned modifiers);
    void release(const Shortcut& shortcut);
    void release(unsigned key, unsigned modifiers);

    GdkDisplay* m_display;
    GdkWindow* m_root;
    GdkKeymap* m_keymap;
    /// The modifier bit that Num Lock sets under the keyboard map the grabs were made for.
    unsigned m_num_lock;
    ShortcutPresses m_shortcuts;
    glib::SignalGuard m_keys_changed;
};

}  // namespace casement::x11
