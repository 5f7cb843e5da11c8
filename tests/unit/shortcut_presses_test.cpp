// SPDX-License-Identifier: MIT
#include "shell/core/shortcut_presses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace casement;

namespace {

// These are raw key codes and single-bit modifier flags, in the form the ShortcutPresses calls
// take them; combinations are built with bitwise or.
constexpr unsigned kM = 58;
constexpr unsigned kK = 45;
constexpr unsigned kControl = 1u << 2;
constexpr unsigned kShift = 1u << 0;
constexpr unsigned kAlt = 1u << 3;

/// One key event: a press with modifiers, or a release.
struct Event {
    bool press;
    unsigned key;
    unsigned modifiers = 0;
};
// A release carries no modifiers, because ShortcutPresses::release takes only the key.
Event press(unsigned key, unsigned modifiers) {
    return {true, key, modifiers};
}
Event release(unsigned key) {
    return {false, key};
}

// Symbols are kept apart from key codes; taken() can match on either, so a shortcut with key 0 can
// still clash by its symbol.
constexpr std::uint32_t kSymbolM = 'm';
constexpr std::uint32_t kSymbolK = 'k';

// Describes a shortcut on the test side; owner defaults to "main", the owner that the removal test
// passes.
struct Registered {
    std::string name;
    unsigned key;
    unsigned modifiers;
    std::uint32_t symbol;
    std::string owner = "main";
};

/// The shortcut as the bookkeeping holds it.
Shortcut shortcut_of(const Registered& registered) {
    // The order follows Shortcut's aggregate initialisation: name, owner, symbol, modifiers, key,
    // then a null final member.
    return {registered.name,      registered.owner, registered.symbol,
            registered.modifiers, registered.key,   nullptr};
}

// events and fired are parallel vectors: fired[i] is what events[i] must fire.
struct Case {
    std::string name;
    std::vector<Registered> shortcuts;
    std::vector<Event> events;
    /// What each event fires, "" for nothing.
    std::vector<std::string> fired;
};

// The first three share key kM and differ only in their modifiers.
const Registered control_shift_m{"Ctrl+Shift+M", kM, kControl | kShift, kSymbolM};
const Registered control_alt_m{"Ctrl+Alt+M", kM, kControl | kAlt, kSymbolM};
const Registered alt_m{"Alt+M", kM, kAlt, kSymbolM};
// control_k is on a separate key, so two keys can be held at the same time.
const Registered control_k{"Ctrl+K", kK, kControl, kSymbolK};

}  // namespace

TEST(ShortcutPresses, EachShortcutFiresOncePerPressWhateverSharesItsKey) {
    // Between a key's press and its release, at most one shortcut fires. A repeat press, even with
    // other modifiers, fires nothing, and the one that fires is the one whose modifiers match the
    // press. For example, Ctrl+Alt on kM fires Ctrl+Alt+M even though Ctrl+Shift+M was added
    // first.
    const Case cases[] = {
        {"one shortcut, three presses",
         {control_shift_m},
         {press(kM, kControl | kShift), release(kM), press(kM, kControl | kShift), release(kM),
          press(kM, kControl | kShift), release(kM)},
         {"Ctrl+Shift+M", "", "Ctrl+Shift+M", "", "Ctrl+Shift+M", ""}},
        {"one shortcut held: the repeats fire nothing",
         {control_shift_m},
         {press(kM, kControl | kShift), press(kM, kControl | kShift), press(kM, kControl | kShift),
          release(kM), press(kM, kControl | kShift)},
         {"Ctrl+Shift+M", "", "", "", "Ctrl+Shift+M"}},
        {"two on one key: the later one fires on every press",
         {control_shift_m, control_alt_m},
         {press(kM, kControl | kAlt), release(kM), press(kM, kControl | kAlt), release(kM),
          press(kM, kControl | kAlt), release(kM)},
         {"Ctrl+Alt+M", "", "Ctrl+Alt+M", "", "Ctrl+Alt+M", ""}},
        {"two on one key, presses interleaved",
         {control_shift_m, control_alt_m},
         {press(kM, kControl | kShift), release(kM), press(kM, kControl | kAlt), release(kM),
          press(kM, kControl | kShift), release(kM), press(kM, kControl | kAlt), release(kM)},
         {"Ctrl+Shift+M", "", "Ctrl+Alt+M", "", "Ctrl+Shift+M", "", "Ctrl+Alt+M", ""}},
        {"three on one key, presses interleaved",
         {control_shift_m, control_alt_m, alt_m},
         {press(kM, kAlt), release(kM), press(kM, kControl | kAlt), release(kM),
          press(kM, kControl | kShift), release(kM), press(kM, kAlt), release(kM)},
         {"Alt+M", "", "Ctrl+Alt+M", "", "Ctrl+Shift+M", "", "Alt+M", ""}},
        {"a held key repeats with other modifiers: still the one press",
         {control_shift_m, control_alt_m},
         {press(kM, kControl | kShift), press(kM, kControl | kAlt), release(kM),
          press(kM, kControl | kAlt)},
         {"Ctrl+Shift+M", "", "", "Ctrl+Alt+M"}},
        {"modifiers that no shortcut has fire nothing, and the key stays free",
         {control_shift_m, control_alt_m},
         {press(kM, kControl), release(kM), press(kM, kControl | kShift), release(kM)},
         {"", "", "Ctrl+Shift+M", ""}},
        {"two keys held together",
         {control_shift_m, control_k},
         {press(kM, kControl | kShift), press(kK, kControl), release(kM), release(kK),
          press(kK, kControl), press(kM, kControl | kShift)},
         {"Ctrl+Shift+M", "Ctrl+K", "", "", "Ctrl+K", "Ctrl+Shift+M"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case builds a fresh ShortcutPresses, so no key still held from an earlier case
        // carries over.
        ShortcutPresses presses;
        for (const auto& shortcut : test.shortcuts) {
            presses.add(shortcut_of(shortcut));
        }
        // This check guards the parallel vectors before fired[i] is indexed.
        ASSERT_EQ(test.events.size(), test.fired.size());
        for (std::size_t i = 0; i < test.events.size(); ++i) {
            const auto& event = test.events[i];
            // press and release return the same KeyVerdict type; in these cases every release
            // fires nothing.
            const auto verdict = event.press ? presses.press(event.key, event.modifiers)
                                             : presses.release(event.key);
            EXPECT_EQ(verdict.fired.value_or(""), test.fired[i]) << "event " << i;
        }
    }
}

TEST(ShortcutPresses, ConsumesThePressesAndReleasesOfItsShortcutsOnly) {
    ShortcutPresses presses;
    presses.add(shortcut_of(control_shift_m));
    // Ctrl alone matches no registered shortcut, so neither the press nor its release is consumed;
    // KeyVerdict{} means not consumed and nothing fired.
    EXPECT_EQ(presses.press(kM, kControl), KeyVerdict{});
    EXPECT_EQ(presses.release(kM), KeyVerdict{});
    EXPECT_EQ(presses.press(kM, kControl | kShift), (KeyVerdict{true, "Ctrl+Shift+M"}));
    // A repeat while the key is held is consumed but fires nothing; the release of that held key
    // is consumed too.
    EXPECT_EQ(presses.press(kM, kControl | kShift), (KeyVerdict{true, std::nullopt}));
    EXPECT_EQ(presses.release(kM), (KeyVerdict{true, std::nullopt}));
    // With nothing held any more, a second release is not consumed.
    EXPECT_EQ(presses.release(kM), KeyVerdict{});
}

TEST(ShortcutPresses, ARemovedShortcutNoLongerFiresAndAKeyHeldMeanwhileIsStillReleased) {
    ShortcutPresses presses;
    presses.add(shortcut_of(control_shift_m));
    presses.add(shortcut_of(control_alt_m));
    // Only the name differs from the registered Ctrl+Alt+M, so a matching key and modifiers make
    // the combination taken.
    EXPECT_TRUE(presses.taken(shortcut_of({"Control+Alt+M", kM, kControl | kAlt, kSymbolM})));
    EXPECT_FALSE(presses.taken(shortcut_of({"Control+M", kM, kControl, kSymbolM})));
    EXPECT_EQ(presses.press(kM, kControl | kShift).fired, "Ctrl+Shift+M");
    // The shortcut is removed while its key is still held from the press above.
    EXPECT_TRUE(presses.remove("Ctrl+Shift+M", "main"));
    EXPECT_FALSE(presses.taken(shortcut_of(control_shift_m)));
    // The held press is still tracked after removal, so its release is still consumed.
    EXPECT_TRUE(presses.release(kM).consumed);
    // The removed combination is no longer consumed at all, while Ctrl+Alt+M on the same key still
    // fires.
    EXPECT_EQ(presses.press(kM, kControl | kShift), KeyVerdict{});
    EXPECT_EQ(presses.release(kM), KeyVerdict{});
    EXPECT_EQ(presses.press(kM, kControl | kAlt).fired, "Ctrl+Alt+M");
}

TEST(ShortcutPresses, ARegisteredNameSymbolOrKeyWithTheSameModifiersIsTaken) {
    ShortcutPresses presses;
    presses.add(shortcut_of(control_shift_m));
    // As the cases show: the same name is taken whatever the key and modifiers; the same modifiers
    // with the same symbol or the same key are taken; the same symbol with other modifiers is not.
    const struct {
        const char* what;
        Registered candidate;
        bool taken;
    } cases[] = {
        {"the same name", {"Ctrl+Shift+M", kK, kAlt, kSymbolK}, true},
        {"the same symbol and modifiers",
         {"CommandOrControl+Shift+M", 0, kControl | kShift, kSymbolM},
         true},
        {"the same key and modifiers", {"Ctrl+Shift+Semicolon", kM, kControl | kShift, ';'}, true},
        {"the same symbol, other modifiers", {"Ctrl+M", kM, kControl, kSymbolM}, false},
        {"another symbol with no key", {"Ctrl+Shift+K", 0, kControl | kShift, kSymbolK}, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(presses.taken(shortcut_of(test.candidate)), test.taken) << test.what;
    }
}

TEST(ShortcutPresses, APageRemovesOnlyItsOwnShortcuts) {
    ShortcutPresses presses;
    presses.add(shortcut_of({"Ctrl+Shift+M", kM, kControl | kShift, kSymbolM, "main"}));
    presses.add(shortcut_of({"Ctrl+K", kK, kControl, kSymbolK, "other"}));
    // remove needs both name and owner to match; "other" does not own Ctrl+Shift+M, so it stays
    // registered and still fires.
    EXPECT_FALSE(presses.remove("Ctrl+Shift+M", "other"));
    EXPECT_EQ(presses.press(kM, kControl | kShift).fired, "Ctrl+Shift+M");
    EXPECT_TRUE(presses.release(kM).consumed);

    // remove_owned_by returns what it removed, here only Ctrl+K, the single shortcut owned by
    // "other".
    const auto removed = presses.remove_owned_by("other");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed.front().name, "Ctrl+K");
    EXPECT_EQ(presses.press(kK, kControl), KeyVerdict{});
    EXPECT_NE(presses.find("Ctrl+Shift+M"), nullptr);
    EXPECT_EQ(presses.find("Ctrl+K"), nullptr);
}

TEST(ShortcutPresses, ANewKeyboardMapMovesEachShortcutToItsNewKey) {
    constexpr unsigned kSemicolon = 47;
    ShortcutPresses presses;
    presses.add(shortcut_of(control_shift_m));
    presses.add(shortcut_of(control_k));
    // M moves to another key; K has no key under the new map.
    presses.rekey(
        [](const Shortcut& shortcut) { return shortcut.symbol == kSymbolM ? kSemicolon : 0u; });
    // rekey called the lambda for each shortcut and used the result as its new key: Ctrl+Shift+M
    // moved to kSemicolon and Ctrl+K got 0. From this point the old key codes fire nothing.
    EXPECT_EQ(presses.press(kM, kControl | kShift), KeyVerdict{});
    EXPECT_EQ(presses.press(kK, kControl), KeyVerdict{});
    EXPECT_EQ(presses.press(kSemicolon, kControl | kShift).fired, "Ctrl+Shift+M");
    EXPECT_TRUE(presses.release(kSemicolon).consumed);
    // Still registered, by name and by symbol, with or without a key.
    EXPECT_TRUE(presses.taken(shortcut_of({"Control+Shift+M", kM, kControl | kShift, kSymbolM})));
    EXPECT_TRUE(presses.taken(shortcut_of({"Control+K", 0, kControl, kSymbolK})));
    ASSERT_EQ(presses.shortcuts().size(), 2u);
}
