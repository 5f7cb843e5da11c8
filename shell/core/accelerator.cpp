// SPDX-License-Identifier: MIT
#include "accelerator.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace casement {

namespace {

// Parses shortcut text into an Accelerator. The text is split on '+' and each part is trimmed of
// spaces and tabs. Each part is then either a modifier, found by ASCII case-insensitive name, or
// the single key. key_name turns the key part into the windowing system's spelling and hands it to
// the caller's resolver, which returns zero for an unknown key. Every failure is a Shortcut error
// that quotes the whole input. The helpers keep no state, and the name tables are static arrays
// searched in order.
std::string lower(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) {
        // Folds only ASCII A–Z; every other byte, UTF-8 included, passes through unchanged.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

std::optional<Modifier> modifier_named(std::string_view token) {
    static constexpr std::array<std::pair<std::string_view, Modifier>, 11> names{{
        {"commandorcontrol", Modifier::Control},
        {"cmdorctrl", Modifier::Control},
        {"control", Modifier::Control},
        {"ctrl", Modifier::Control},
        {"command", Modifier::Super},
        {"cmd", Modifier::Super},
        {"super", Modifier::Super},
        {"meta", Modifier::Super},
        {"shift", Modifier::Shift},
        {"alt", Modifier::Alt},
        {"option", Modifier::Alt},
    }};
    const auto name = lower(token);
    for (const auto& [text, modifier] : names) {
        if (text == name) return modifier;
    }
    return std::nullopt;
}

// The windowing system's name for a key as shortcuts commonly write it.
std::string key_name(std::string_view token) {
    // A single character is only lowercased, so "M" resolves as "m". A literal '+' never reaches
    // this point because it splits the text, which is why "plus" is in the table.
    if (token.size() == 1) return lower(token);

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> names{{
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"tab", "Tab"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
    }};
    const auto name = lower(token);
    for (const auto& [text, gdk_name] : names) {
        if (text == name) return std::string(gdk_name);
    }

    // "F1" to "F24", in either case.
    if (name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
        // name[1] exists because single characters returned above. For "f12", number starts at 1
        // and becomes 12, giving "F12". "f1x" and "f25" are returned as written.
        int number = name[1] - '0';
        if (name.size() == 3) {
            if (name[2] < '0' || name[2] > '9') return std::string(token);
            number = number * 10 + (name[2] - '0');
        }
        if (number <= 24) return "F" + std::to_string(number);
    }
    // Any other name goes to the resolver in its original case, so "Print" stays "Print".
    return std::string(token);
}

std::unexpected<Error> failure(std::string message) {
    return std::unexpected(Error{ErrorKind::Shortcut, std::move(message)});
}

}  // namespace

std::expected<Accelerator, Error> parse_accelerator(std::string_view text,
                                                    const KeyResolver& resolve_key) {
    if (trim(text).empty()) return failure("the shortcut is empty");
    const auto quoted = "shortcut `" + std::string(text) + "`";

    Modifiers modifiers;
    std::optional<std::string_view> key;
    for (std::size_t begin = 0;;) {
        // find gives npos when no '+' follows. min clamps that to the text's end, so the last part
        // runs to the end.
        const auto end = std::min(text.find('+', begin), text.size());
        const auto token = trim(text.substr(begin, end - begin));
        // Catches "Ctrl++", a leading "+" and a trailing one: for "Ctrl+" the second part is
        // substr(5, 0).
        if (token.empty()) return failure(quoted + " has an empty part");

        if (const auto modifier = modifier_named(token)) {
            // A modifier after the key fails, as in "M+Ctrl". A repeated modifier, as in
            // "Ctrl+Ctrl+M", is simply ORed in again.
            if (key) {
                return failure(quoted + " names the key `" + std::string(*key) +
                               "` before the modifier `" + std::string(token) +
                               "`; the key comes last");
            }
            modifiers |= *modifier;
        } else if (key) {
            return failure(quoted + " names more than one key: `" + std::string(*key) + "` and `" +
                           std::string(token) + "`");
        } else {
            key = token;
        }

        if (end == text.size()) break;
        begin = end + 1;
    }

    // Reached by text made only of modifiers, such as "Ctrl+Shift".
    if (!key) return failure(quoted + " names no key");
    const auto keysym = resolve_key(key_name(*key));
    if (keysym == 0) return failure(quoted + " names an unknown key `" + std::string(*key) + "`");
    return Accelerator{modifiers, keysym};
}

}  // namespace casement
