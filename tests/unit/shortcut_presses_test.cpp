// SPDX-License-Identifier: MIT
#include "shell/core/shortcut_presses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace casement;

namespace {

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
Event press(unsigned key, unsigned modifiers) {
    return {true, key, modifiers};
}
Event release(unsigned key) {
    return {false, key};
}

struct Registered {
    std::string name;
    unsigned key;
    unsigned modifiers;
};

struct Case {
    std::string name;
    std::vector<Registered> shortcuts;
    std::vector<Event> events;
    /// What each event fires, "" for nothing.
    std::vector<std::string> fired;
};

const Registered control_shift_m{"Ctrl+Shift+M", kM, kControl | kShift};
const Registered control_alt_m{"Ctrl+Alt+M", kM, kControl | kAlt};
const Registered alt_m{"Alt+M", kM, kAlt};
const Registered control_k{"Ctrl+K", kK, kControl};

}  // namespace

TEST(ShortcutPresses, EachShortcutFiresOncePerPressWhateverSharesItsKey) {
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
        ShortcutPresses presses;
        for (const auto& shortcut : test.shortcuts) {
            presses.add(shortcut.name, shortcut.key, shortcut.modifiers);
        }
        ASSERT_EQ(test.events.size(), test.fired.size());
        for (std::size_t i = 0; i < test.events.size(); ++i) {
            const auto& event = test.events[i];
            const auto verdict = event.press ? presses.press(event.key, event.modifiers)
                                             : presses.release(event.key);
            EXPECT_EQ(verdict.fired.value_or(""), test.fired[i]) << "event " << i;
        }
    }
}

TEST(ShortcutPresses, ConsumesThePressesAndReleasesOfItsShortcutsOnly) {
    ShortcutPresses presses;
    presses.add("Ctrl+Shift+M", kM, kControl | kShift);
    EXPECT_EQ(presses.press(kM, kControl), KeyVerdict{});
    EXPECT_EQ(presses.release(kM), KeyVerdict{});
    EXPECT_EQ(presses.press(kM, kControl | kShift), (KeyVerdict{true, "Ctrl+Shift+M"}));
    EXPECT_EQ(presses.press(kM, kControl | kShift), (KeyVerdict{true, std::nullopt}));
    EXPECT_EQ(presses.release(kM), (KeyVerdict{true, std::nullopt}));
    EXPECT_EQ(presses.release(kM), KeyVerdict{});
}

TEST(ShortcutPresses, ARemovedShortcutNoLongerFiresAndAKeyHeldMeanwhileIsStillReleased) {
    ShortcutPresses presses;
    presses.add("Ctrl+Shift+M", kM, kControl | kShift);
    presses.add("Ctrl+Alt+M", kM, kControl | kAlt);
    EXPECT_TRUE(presses.taken(kM, kControl | kAlt));
    EXPECT_FALSE(presses.taken(kM, kControl));
    EXPECT_EQ(presses.press(kM, kControl | kShift).fired, "Ctrl+Shift+M");
    presses.remove("Ctrl+Shift+M");
    EXPECT_FALSE(presses.taken(kM, kControl | kShift));
    EXPECT_TRUE(presses.release(kM).consumed);
    EXPECT_EQ(presses.press(kM, kControl | kShift), KeyVerdict{});
    EXPECT_EQ(presses.release(kM), KeyVerdict{});
    EXPECT_EQ(presses.press(kM, kControl | kAlt).fired, "Ctrl+Alt+M");
}
