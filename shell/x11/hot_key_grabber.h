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

namespace casement::x11 {

/// A key and the X modifier mask (ControlMask, ShiftMask, Mod1Mask, Mod4Mask) held with it.
struct KeyCombination {
    unsigned modifiers = 0;
    unsigned long keysym = 0;
};

/// System-wide hot keys: passive key grabs on the root window, seen through a GDK filter.
/// Each physical press fires once; the auto-repeat of a held key is ignored.
class HotKeyGrabber {
public:
    using Handler = std::function<void()>;

    explicit HotKeyGrabber(GdkDisplay* display);
    ~HotKeyGrabber();
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    /// Grabs `combination` under `name` for `owner`; fails when another client holds it or no
    /// key of the keyboard produces the key.
    std::expected<void, Error> grab(std::string name, std::string owner, KeyCombination combination,
                                    Handler handler);
    /// Releases the grab named `name`; false when there is none.
    bool ungrab(std::string_view name);
    /// Releases every grab made for `owner`.
    void ungrab_owned_by(std::string_view owner);

private:
    struct Grab {
        std::string name;
        std::string owner;
        unsigned keycode;
        unsigned modifiers;
        Handler handler;
    };

    static GdkFilterReturn filter(GdkXEvent* event, GdkEvent*, gpointer self);
    GdkFilterReturn handle(const void* event);
    std::vector<unsigned> lock_variants() const;
    void release(const Grab& grab);

    GdkDisplay* m_display;
    GdkWindow* m_root;
    std::vector<Grab> m_grabs;
    ShortcutPresses m_presses;
};

}  // namespace casement::x11
