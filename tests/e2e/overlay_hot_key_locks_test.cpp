// SPDX-License-Identifier: MIT
// The hot key under each state of the lock keys: many desktops start with Num Lock on, and
// Caps Lock is one stray press away. Neither may change what the hot key does.
// GoogleTest goes first: Xlib's macros (None among them) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/XKBlib.h>
#include <X11/keysym.h>
// clang-format on

#include <ostream>
#include <string>

#include "tests/e2e/overlay_program.h"

namespace inkveil::e2e {
namespace {

struct LockState {
    std::string name;
    bool caps_lock = false;
    bool num_lock = false;
};

void PrintTo(const LockState& state, std::ostream* out) {
    *out << state.name;
}

/// The modifiers that the server holds locked now.
unsigned locked_modifiers(const XClient& client) {
    XkbStateRec state{};
    XkbGetState(client.display(), XkbUseCoreKbd, &state);
    return state.locked_mods;
}

class OverlayHotKeyLocks : public OverlayTest, public testing::WithParamInterface<LockState> {};

TEST_P(OverlayHotKeyLocks, TheHotKeyShowsAndHidesTheOverlay) {
    const auto& locks = GetParam();
    // The locks are turned on as a user does it: a press of their keys.
    if (locks.caps_lock) {
        ASSERT_TRUE(client().tap(XK_Caps_Lock));
    }
    if (locks.num_lock) {
        ASSERT_TRUE(client().tap(XK_Num_Lock));
    }
    const unsigned num_lock = XkbKeysymToModifiers(client().display(), XK_Num_Lock);
    ASSERT_NE(num_lock, 0u) << "Num Lock sets no modifier on this server";
    const unsigned locked = locked_modifiers(client());
    ASSERT_EQ((locked & LockMask) != 0, locks.caps_lock) << "locked modifiers " << locked;
    ASSERT_EQ((locked & num_lock) != 0, locks.num_lock) << "locked modifiers " << locked;

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(overlay().show()) << "round " << round;
        ASSERT_TRUE(overlay().hide()) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachLockState, OverlayHotKeyLocks,
    testing::Values(LockState{"NoLock", false, false}, LockState{"CapsLock", true, false},
                    LockState{"NumLock", false, true}, LockState{"CapsLockAndNumLock", true, true}),
    [](const testing::TestParamInfo<LockState>& param) { return param.param.name; });

}  // namespace
}  // namespace inkveil::e2e
