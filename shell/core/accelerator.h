// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "error.h"

namespace casement {

/// A modifier key of a shortcut.
enum class Modifier : std::uint8_t {
    Control = 1 << 0,
    Shift = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
};

/// A set of modifiers.
class Modifiers {
public:
    constexpr Modifiers() = default;
    /// One modifier alone; implicit, so that `Modifier::Control | Modifier::Shift` reads naturally.
    constexpr Modifiers(Modifier modifier) : m_bits(static_cast<std::uint8_t>(modifier)) {}

    constexpr bool has(Modifier modifier) const {
        return (m_bits & static_cast<std::uint8_t>(modifier)) != 0;
    }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr std::uint8_t bits() const { return m_bits; }

    constexpr Modifiers operator|(Modifiers other) const {
        return from_bits(m_bits | other.m_bits);
    }
    constexpr Modifiers& operator|=(Modifiers other) { return *this = *this | other; }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

private:
    static constexpr Modifiers from_bits(unsigned bits) {
        Modifiers modifiers;
        modifiers.m_bits = static_cast<std::uint8_t>(bits);
        return modifiers;
    }

    std::uint8_t m_bits = 0;
};

constexpr Modifiers operator|(Modifier a, Modifier b) {
    return Modifiers(a) | b;
}

/// A parsed shortcut: the modifiers to hold and the key (an X keysym) to press.
struct Accelerator {
    Modifiers modifiers;
    std::uint32_t keysym = 0;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

/// Maps a key name of the windowing system ("m", "space", "F5", "Page_Up") to its keysym,
/// or 0 when there is no such key.
using KeyResolver = std::function<std::uint32_t(const std::string& key_name)>;

/// Reads a shortcut text such as "CommandOrControl+Shift+M": modifiers and one key, joined
/// by "+", the key last. Modifier names are case-insensitive: "CommandOrControl", "CmdOrCtrl",
/// "Control" and "Ctrl" mean Control; "Command", "Cmd", "Super" and "Meta" mean Super;
/// "Shift"; "Alt" and "Option" mean Alt. A single letter is the key of that letter, whatever
/// its case; "Space", "Enter", "Tab", "Escape", "F1" to "F24", the arrows ("Up", "Down",
/// "Left", "Right") and a few more common names are case-insensitive; any other key name is
/// passed to `resolve_key` as written.
std::expected<Accelerator, Error> parse_accelerator(std::string_view text,
                                                    const KeyResolver& resolve_key);

}  // namespace casement
