// SPDX-License-Identifier: MIT
#include "shortcut_presses.h"

#include <algorithm>

namespace casement {

// A name clash counts whatever the modifiers. Otherwise the modifiers must match exactly, and then
// either the symbols or the keys must match. A key of 0 never clashes, so two unmapped shortcuts
// with the same modifiers but different symbols can both be registered.
bool ShortcutPresses::taken(const Shortcut& candidate) const {
    return std::ranges::any_of(m_shortcuts, [&](const Shortcut& shortcut) {
        if (shortcut.name == candidate.name) return true;
        if (shortcut.modifiers != candidate.modifiers) return false;
        return shortcut.symbol == candidate.symbol ||
               (shortcut.key != 0 && shortcut.key == candidate.key);
    });
}

void ShortcutPresses::add(Shortcut shortcut) {
    m_shortcuts.push_back(std::move(shortcut));
}

// Only a shortcut whose name and owner both match is removed, so another window's page cannot drop
// a shortcut it did not register. The first such match is moved out and returned.
std::optional<Shortcut> ShortcutPresses::remove(std::string_view name, std::string_view owner) {
    const auto found = std::ranges::find_if(m_shortcuts, [&](const Shortcut& shortcut) {
        return shortcut.name == name && shortcut.owner == owner;
    });
    if (found == m_shortcuts.end()) return std::nullopt;
    auto removed = std::move(*found);
    m_shortcuts.erase(found);
    return removed;
}

// Each matching shortcut is moved into `removed` before `erase_if` drops it. The remaining
// shortcuts keep their order.
std::vector<Shortcut> ShortcutPresses::remove_owned_by(std::string_view owner) {
    std::vector<Shortcut> removed;
    std::erase_if(m_shortcuts, [&](Shortcut& shortcut) {
        if (shortcut.owner != owner) return false;
        removed.push_back(std::move(shortcut));
        return true;
    });
    return removed;
}

const Shortcut* ShortcutPresses::find(std::string_view name) const {
    const auto found = std::ranges::find(m_shortcuts, name, &Shortcut::name);
    return found == m_shortcuts.end() ? nullptr : &*found;
}

// `m_held` is left alone, so a key that fired before the new map stays consumed until its release.
void ShortcutPresses::rekey(const std::function<unsigned(const Shortcut&)>& key_for) {
    for (auto& shortcut : m_shortcuts) shortcut.key = key_for(shortcut);
}

KeyVerdict ShortcutPresses::press(unsigned key, unsigned modifiers) {
    // A key that is still down repeats: it fired when it went down, whichever shortcut that was.
    if (m_held.contains(key)) return {true, std::nullopt};
    // Key 0 never matches, so a shortcut whose symbol has no key under the current map never
    // fires. The modifiers must be equal, not merely included.
    const auto found = std::ranges::find_if(m_shortcuts, [&](const Shortcut& shortcut) {
        return shortcut.key != 0 && shortcut.key == key && shortcut.modifiers == modifiers;
    });
    // An unmatched press is not consumed and is not recorded as held, so its later release passes
    // through too.
    if (found == m_shortcuts.end()) return {};
    m_held.insert(key);
    return {true, found->name};
}

// A release is consumed only when the press of that key was. This holds even if the modifiers
// changed in between.
KeyVerdict ShortcutPresses::release(unsigned key) {
    return {m_held.erase(key) > 0, std::nullopt};
}

}  // namespace casement
