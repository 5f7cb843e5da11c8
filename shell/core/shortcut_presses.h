// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace casement {

/// What one key event means for the registered shortcuts.
struct KeyVerdict {
    /// The event belongs to the shortcuts and goes no further.
    bool consumed = false;
    /// The shortcut that the event fires: only the first press of a key, never a repeat or a
    /// release.
    std::optional<std::string> fired;

    friend bool operator==(const KeyVerdict&, const KeyVerdict&) = default;
};

/// The press and release bookkeeping of system-wide shortcuts, several of which may share one
/// key with other modifiers. A held key repeats as further presses without releases; each
/// physical press fires at most one shortcut once, whatever the modifiers do meanwhile.
class ShortcutPresses {
public:
    /// Registers the shortcut `name`: `key` pressed with exactly `modifiers`.
    void add(std::string name, unsigned key, unsigned modifiers);
    void remove(std::string_view name);
    /// Whether a shortcut already takes `key` with exactly `modifiers`.
    bool taken(unsigned key, unsigned modifiers) const;

    /// A press of `key` with `modifiers` held (lock modifiers left out).
    KeyVerdict press(unsigned key, unsigned modifiers);
    /// A release of `key`; the modifiers may already be up by then.
    KeyVerdict release(unsigned key);

private:
    struct Shortcut {
        std::string name;
        unsigned key;
        unsigned modifiers;
    };

    std::vector<Shortcut> m_shortcuts;
    /// The keys whose press fired a shortcut and that have not been released since.
    std::set<unsigned> m_held;
};

}  // namespace casement
