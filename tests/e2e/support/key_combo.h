// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/support/x_types.h"

namespace inkveil::e2e {

/// A key with the modifier keys held around it, as a test names it: "ctrl+shift+m", "Escape",
/// "KP_1", "shift+1", "shift+plus". The pieces are joined by '+'; the last names the key by its
/// keysym name (as XStringToKeysym knows it, so case matters: "m" and "M" differ); the others are
/// modifiers: "ctrl" or "control", "shift", "alt", "super", "meta", or any keysym name.
///
/// The key is pressed by its keycode with exactly the modifiers named: "shift+1" gives "!" on
/// a US layout, while "exclam" alone presses the key of "1" unshifted.
struct KeyCombo {
    /// The modifier keys, pressed in this order and released in reverse.
    std::vector<KeySymbol> modifiers;
    KeySymbol key = 0;

    /// Parses a combination; fails on an empty piece or an unknown name.
    static std::expected<KeyCombo, std::string> parse(std::string_view text);

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

}  // namespace inkveil::e2e
