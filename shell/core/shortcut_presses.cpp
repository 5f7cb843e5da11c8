// SPDX-License-Identifier: MIT
#include "shortcut_presses.h"

#include <algorithm>

namespace casement {

void ShortcutPresses::add(std::string name, unsigned key, unsigned modifiers) {
    m_shortcuts.push_back({std::move(name), key, modifiers});
}

void ShortcutPresses::remove(std::string_view name) {
    std::erase_if(m_shortcuts, [&](const Shortcut& shortcut) { return shortcut.name == name; });
}

bool ShortcutPresses::taken(unsigned key, unsigned modifiers) const {
    return std::ranges::any_of(m_shortcuts, [&](const Shortcut& shortcut) {
        return shortcut.key == key && shortcut.modifiers == modifiers;
    });
}

KeyVerdict ShortcutPresses::press(unsigned key, unsigned modifiers) {
    // A key that is still down repeats: it fired when it went down, whichever shortcut that was.
    if (m_held.contains(key)) return {true, std::nullopt};
    const auto found = std::ranges::find_if(m_shortcuts, [&](const Shortcut& shortcut) {
        return shortcut.key == key && shortcut.modifiers == modifiers;
    });
    if (found == m_shortcuts.end()) return {};
    m_held.insert(key);
    return {true, found->name};
}

KeyVerdict ShortcutPresses::release(unsigned key) {
    return {m_held.erase(key) > 0, std::nullopt};
}

}  // namespace casement
