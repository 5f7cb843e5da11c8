// SPDX-License-Identifier: MIT
#include "shell/core/accelerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace casement;
using ::testing::HasSubstr;

namespace {

// A few X keysyms, by the names the windowing system knows them by.
std::uint32_t fake_keysym(const std::string& name) {
    // Built once on first call and then shared by every lookup. Names are matched exactly, case
    // included, so the parser must pass each key in the windowing system's own spelling (for
    // example `Return`, not `enter`).
    static const std::map<std::string, std::uint32_t> keysyms{
        {"m", 0x6d},         {"a", 0x61},           {"1", 0x31},     {"0", 0x30},
        {"space", 0x20},     {"Return", 0xff0d},    {"Tab", 0xff09}, {"Escape", 0xff1b},
        {"F1", 0xffbe},      {"F12", 0xffc9},       {"F24", 0xffd5}, {"Up", 0xff52},
        {"Page_Up", 0xff55}, {"BackSpace", 0xff08}, {"plus", 0x2b},  {"KP_Add", 0xffab},
        {"Delete", 0xffff},
    };
    // A name outside the table resolves to 0, which the parser is expected to report as an unknown
    // key (see `Ctrl+Foo` below).
    const auto found = keysyms.find(name);
    return found == keysyms.end() ? 0 : found->second;
}

}  // namespace

// Modifier and key names match whatever their case, and surrounding spaces are trimmed. Several
// spellings map to one modifier: `CommandOrControl` and `CmdOrCtrl` give Control, while `Command`,
// `Cmd`, `Super` and `Meta` give Super. Key aliases such as `Enter`, `Esc`, `ArrowUp` and `PageUp`
// reach the same keysym as the system names. The order of modifiers does not matter, and a
// repeated one (`Ctrl+Control`) counts once.
TEST(ParseAccelerator, ReadsModifiersAndKey) {
    struct Case {
        const char* text;
        Modifiers modifiers;
        std::uint32_t keysym;
    };
    const Case cases[] = {
        {"CommandOrControl+Shift+M", Modifier::Control | Modifier::Shift, 0x6d},
        {"commandorcontrol+shift+m", Modifier::Control | Modifier::Shift, 0x6d},
        {"CmdOrCtrl+M", Modifier::Control, 0x6d},
        {"CONTROL+m", Modifier::Control, 0x6d},
        {"Ctrl+Alt+Delete", Modifier::Control | Modifier::Alt, 0xffff},
        {"Command+A", Modifier::Super, 0x61},
        {"Cmd+a", Modifier::Super, 0x61},
        {"Super+A", Modifier::Super, 0x61},
        {"Meta+A", Modifier::Super, 0x61},
        {"Option+A", Modifier::Alt, 0x61},
        {"Alt+Shift+Ctrl+Super+A",
         Modifier::Alt | Modifier::Shift | Modifier::Control | Modifier::Super, 0x61},
        {"Ctrl+Control+A", Modifier::Control, 0x61},
        {"M", {}, 0x6d},
        {"Shift+1", Modifier::Shift, 0x31},
        {"Ctrl+0", Modifier::Control, 0x30},
        {"Ctrl+Space", Modifier::Control, 0x20},
        {"Ctrl+SPACE", Modifier::Control, 0x20},
        {"Alt+Enter", Modifier::Alt, 0xff0d},
        {"Alt+Return", Modifier::Alt, 0xff0d},
        {"Alt+Tab", Modifier::Alt, 0xff09},
        {"Escape", {}, 0xff1b},
        {"Esc", {}, 0xff1b},
        {"F1", {}, 0xffbe},
        {"ctrl+f12", Modifier::Control, 0xffc9},
        {"F24", {}, 0xffd5},
        {"Shift+Up", Modifier::Shift, 0xff52},
        {"Shift+ArrowUp", Modifier::Shift, 0xff52},
        {"PageUp", {}, 0xff55},
        {"Ctrl+Backspace", Modifier::Control, 0xff08},
        {"Ctrl+Plus", Modifier::Control, 0x2b},
        // Names the windowing system knows pass through as written.
        {"Ctrl+KP_Add", Modifier::Control, 0xffab},
        {" Ctrl + Shift + M ", Modifier::Control | Modifier::Shift, 0x6d},
    };
    // Every case goes through the same resolver, so any difference in results comes from the
    // parser alone.
    for (const auto& c : cases) {
        const auto parsed = parse_accelerator(c.text, fake_keysym);
        // The streamed message is evaluated only when the assertion fails, so `error()` is read
        // only when no value is present.
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
        // Equality covers both the combined modifier set and the keysym. A wrong alias or a
        // dropped modifier therefore fails here, naming the text that caused it.
        EXPECT_EQ(*parsed, (Accelerator{c.modifiers, c.keysym})) << c.text;
    }
}

// Each refusal is of kind Shortcut, and its message quotes the whole text and the parts at fault.
// `Hyper` is no modifier, so it is read as a key, which makes `Hyper+M` a text with two keys.
// Matching a substring leaves the rest of the message free.
TEST(ParseAccelerator, RefusesMalformedTextsWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "the shortcut is empty"},
        {"  ", "the shortcut is empty"},
        {"Ctrl++M", "shortcut `Ctrl++M` has an empty part"},
        {"Ctrl+", "shortcut `Ctrl+` has an empty part"},
        {"+M", "has an empty part"},
        {"Ctrl+ +M", "has an empty part"},
        {"Ctrl+A+B", "shortcut `Ctrl+A+B` names more than one key: `A` and `B`"},
        {"M+Ctrl", "names the key `M` before the modifier `Ctrl`; the key comes last"},
        {"Ctrl+Shift", "shortcut `Ctrl+Shift` names no key"},
        {"Ctrl+Foo", "shortcut `Ctrl+Foo` names an unknown key `Foo`"},
        {"Ctrl+F25", "names an unknown key `F25`"},
        {"Ctrl+é", "names an unknown key `é`"},
        {"Hyper+M", "names more than one key: `Hyper` and `M`"},
    };
    // Checking the kind first separates shortcut errors from other error kinds that might carry
    // similar text.
    for (const auto& c : cases) {
        const auto parsed = parse_accelerator(c.text, fake_keysym);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().kind, ErrorKind::Shortcut);
        EXPECT_THAT(parsed.error().message, HasSubstr(c.reason)) << c.text;
    }
}

// The resolver always answers 1, so every key counts as known. What matters here is the name the
// parser asks for: each of the six texts is looked up once, in order, after being turned into the
// system's spelling, such as `enter` to `Return` or `pagedown` to `Page_Down`.
TEST(ParseAccelerator, AsksTheResolverByTheWindowingSystemsName) {
    std::vector<std::string> asked;
    // Captures `asked` by reference, so the names it records are still there after the parse
    // returns.
    const KeyResolver recording = [&](const std::string& name) {
        asked.push_back(name);
        return 1u;
    };
    for (const auto* text : {"Shift+M", "Ctrl+enter", "f7", "pagedown", "Alt+Left", "Ctrl+5"}) {
        ASSERT_TRUE(parse_accelerator(text, recording).has_value()) << text;
    }
    // Modifiers are never passed to the resolver: `Shift+M` asks only for `m`.
    EXPECT_EQ(asked, (std::vector<std::string>{"m", "Return", "F7", "Page_Down", "Left", "5"}));
}
