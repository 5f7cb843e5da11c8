// SPDX-License-Identifier: MIT
#include "tests/e2e/support/key_combo.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace inkveil::e2e {
namespace {

// Maps the short modifier words a test writes to left-hand modifier keysyms. The match is exact
// and case-sensitive, so "Ctrl" is no alias and goes on to the keysym lookup; NoSymbol means "not
// an alias".
KeySym modifier_alias(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, KeySym>, 6> kAliases{{
        {"ctrl", XK_Control_L},
        {"control", XK_Control_L},
        {"shift", XK_Shift_L},
        {"alt", XK_Alt_L},
        {"super", XK_Super_L},
        {"meta", XK_Meta_L},
    }};
    for (const auto& [alias, keysym] : kAliases)
        if (alias == name) return keysym;
    return NoSymbol;
}

// XStringToKeysym needs a NUL-terminated string, hence the copy into text. The copy also serves
// the error message.
std::expected<KeySym, std::string> keysym_named(std::string_view name) {
    const std::string text(name);
    const KeySym keysym = XStringToKeysym(text.c_str());
    if (keysym == NoSymbol) return std::unexpected("unknown key name \"" + text + "\"");
    return keysym;
}

}  // namespace

std::expected<KeyCombo, std::string> KeyCombo::parse(std::string_view text) {
    std::vector<std::string_view> pieces;
    // Splits at every '+' and keeps empty pieces, so "ctrl++m" gives "ctrl", "", "m" and is
    // rejected below. For the last piece end is npos, which substr takes as "to the end".
    for (size_t start = 0;;) {
        const size_t end = text.find('+', start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    KeyCombo combo;
    for (size_t index = 0; index < pieces.size(); ++index) {
        const std::string_view piece = pieces[index];
        if (piece.empty())
            return std::unexpected("empty key name in \"" + std::string(text) + "\"");
        const bool last = index + 1 == pieces.size();
        // Only pieces before the last try the alias table. The last is always a keysym name, so
        // "ctrl+shift+m" gives modifiers XK_Control_L and XK_Shift_L and the key from "m". A piece
        // that is no alias, such as "Hyper_L", is looked up as a keysym.
        KeySym keysym = last ? NoSymbol : modifier_alias(piece);
        if (keysym == NoSymbol) {
            auto named = keysym_named(piece);
            if (!named) return std::unexpected(named.error());
            keysym = *named;
        }
        if (last)
            combo.key = keysym;
        else
            combo.modifiers.push_back(keysym);
    }
    return combo;
}

}  // namespace inkveil::e2e
