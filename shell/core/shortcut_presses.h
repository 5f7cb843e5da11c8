// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace casement {

/// A system-wide shortcut: the key that gives `symbol`, pressed with exactly `modifiers`.
struct Shortcut {
    /// The accelerator text it was registered under.
    std::string name;
    /// The label of the window whose page registered it.
    std::string owner;
    /// The key symbol, which stays when the keyboard map changes.
    std::uint32_t symbol = 0;
    unsigned modifiers = 0;
    /// The key that gives `symbol` under the current keyboard map; 0 while none does.
    unsigned key = 0;
    /// Runs on each press.
    std::function<void()> handler;
};

/// What one key event means for the registered shortcuts.
struct KeyVerdict {
    /// The event belongs to the shortcuts and goes no further.
    bool consumed = false;
    /// The shortcut that the event fires: only the first press of a key, never a repeat or a
    /// release.
    std::optional<std::string> fired;

    friend bool operator==(const KeyVerdict&, const KeyVerdict&) = default;
};

/// The registered system-wide shortcuts and the bookkeeping of their presses; several may
/// share one key with other modifiers. A held key repeats as further presses without
/// releases; each physical press fires at most one shortcut once, whatever the modifiers do
/// meanwhile.
class ShortcutPresses {
public:
    /// Whether `candidate` would clash with a registered shortcut: the same name, or the same
    /// modifiers with the same symbol or the same key.
    bool taken(const Shortcut& candidate) const;
    void add(Shortcut shortcut);
    /// Removes the shortcut `name` if `owner` registered it, and returns it.
    std::optional<Shortcut> remove(std::string_view name, std::string_view owner);
    /// Removes every shortcut of `owner`, and returns them.
    std::vector<Shortcut> remove_owned_by(std::string_view owner);

    const std::vector<Shortcut>& shortcuts() const { return m_shortcuts; }
    const Shortcut* find(std::string_view name) const;
    /// Gives each shortcut the key that `key_for` names for it, 0 for none: for a new
    /// keyboard map.
    void rekey(const std::function<unsigned(const Shortcut&)>& key_for);

    /// A press of `key` with `modifiers` held (lock modifiers left out).
    KeyVerdict press(unsigned key, unsigned modifiers);
    /// A release of `key`; the modifiers may already be up by then.
    KeyVerdict release(unsigned key);

private:
    std::vector<Shortcut> m_shortcuts;
    /// The keys whose press fired a shortcut and that have not been released since.
    std::set<unsigned> m_held;
};

}  // namespace casement
