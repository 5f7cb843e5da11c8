// SPDX-License-Identifier: MIT
#include "shell/core/window_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "param_name.h"

using namespace casement;
using ::testing::HasSubstr;

// Width and height must arrive together as inner_size. The url, user agent, browser arguments,
// drop flag and first-mouse flag belong to the webview settings, and the rest belong to the window
// settings.
TEST(WindowSettings, EveryReadFieldReachesItsOwnSetting) {
    // Each flag differs from its default and from its neighbours, so a field copied into the
    // wrong setting shows.
    WindowDefinition definition;
    definition.label = "overlay";
    definition.url = PagePath{"indexant.html"};
    definition.userAgent = "agent/1";
    definition.fileDropEnabled = false;
    definition.center = true;
    definition.width = 1024;
    definition.height = 768;
    definition.resizable = false;
    definition.title = "Inkveil";
    definition.fullscreen = true;
    definition.transparent = true;
    definition.maximized = true;
    definition.visible = false;
    definition.decorations = false;
    definition.alwaysOnTop = true;
    definition.contentProtected = true;
    definition.skipTaskbar = true;
    definition.theme = Theme::Dark;
    definition.acceptFirstMouse = true;
    definition.additionalBrowserArgs = "--flag";

    // The label is carried beside the two settings groups instead of inside them. If creation
    // fails, the assertion prints the error message.
    const auto pending = make_pending_window(definition);
    ASSERT_TRUE(pending.has_value()) << pending.error().message;
    EXPECT_EQ(pending->label, "overlay");

    // The minimum size, maximum size and position stay empty here, because the definition gives
    // none of their numbers.
    const WindowSettings expected_window{
        .title = "Inkveil",
        .inner_size = {1024, 768},
        .visible = false,
        .resizable = false,
        .decorations = false,
        .maximized = true,
        .always_on_top = true,
        .content_protected = true,
        .skip_taskbar = true,
        .transparent = true,
        .theme = Theme::Dark,
        .fullscreen = true,
        .min_inner_size = std::nullopt,
        .max_inner_size = std::nullopt,
        .position = std::nullopt,
        .center = true,
        .icon = std::nullopt,
    };
    EXPECT_EQ(pending->window, expected_window);

    const WebViewSettings expected_webview{
        .url = PagePath{"indexant.html"},
        .accept_first_mouse = true,
        .user_agent = "agent/1",
        .additional_browser_args = "--flag",
        .file_drop_enabled = false,
    };
    EXPECT_EQ(pending->webview, expected_webview);
}

// Only fields that the conversion ignores are changed on the copy. Equal results, including equal
// errors if any, show that these fields reach neither the settings nor the label.
TEST(WindowSettings, FieldsThatAreNotReadChangeNothing) {
    WindowDefinition definition;
    WindowDefinition other = definition;
    other.focus = false;
    other.titleBarStyle = TitleBarStyle::Overlay;
    other.hiddenTitle = true;
    other.tabbingIdentifier = "tabs";
    EXPECT_EQ(make_pending_window(definition), make_pending_window(other));
}

// The first number feeds minWidth, maxWidth and x, and the second feeds the matching height or y
// fields. In this way one case checks all three pairs at once.
struct PairCase {
    const char* name;
    std::optional<double> first;
    std::optional<double> second;
    bool applied;

    friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }
};

class PairedNumbers : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairedNumbers, ApplyOnlyWhenBothNumbersArePresent) {
    const auto& [name, first, second, applied] = GetParam();
    WindowDefinition definition;
    definition.minWidth = first;
    definition.minHeight = second;
    definition.maxWidth = first;
    definition.maxHeight = second;
    definition.x = first;
    definition.y = second;
    const auto pending = make_pending_window(definition);
    ASSERT_TRUE(pending.has_value());
    const auto& window = pending->window;
    // When both numbers are present, each pair becomes one value. For example, Both gives 320 by
    // 240 as the minimum size, the maximum size and the position.
    if (applied) {
        EXPECT_EQ(window.min_inner_size, (LogicalSize{*first, *second}));
        EXPECT_EQ(window.max_inner_size, (LogicalSize{*first, *second}));
        EXPECT_EQ(window.position, (LogicalPosition{*first, *second}));
    } else {
        EXPECT_EQ(window.min_inner_size, std::nullopt);
        EXPECT_EQ(window.max_inner_size, std::nullopt);
        EXPECT_EQ(window.position, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSettings, PairedNumbers,
                         ::testing::Values(PairCase{"Neither", std::nullopt, std::nullopt, false},
                                           PairCase{"FirstOnly", 320, std::nullopt, false},
                                           PairCase{"SecondOnly", std::nullopt, 240, false},
                                           PairCase{"Both", 320, 240, true},
                                           // Zero is a number like any other, not an absent one.
                                           PairCase{"BothZero", 0, 0, true}),
                         ParamName{});

// The label is a view, so NulInside must give an explicit length of 5 to keep its zero byte
// inside.
struct LabelCase {
    const char* name;
    std::string_view label;
    bool valid;

    friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

// The label is checked by validate_label directly and again through make_pending_window. This
// shows that a window is refused exactly when its label is.
TEST_P(Labels, OnlyLettersDigitsAndFourMarksPass) {
    const auto& [name, label, valid] = GetParam();
    const auto result = validate_label(label);
    EXPECT_EQ(result.has_value(), valid);
    if (!result) {
        EXPECT_EQ(result.error().kind, ErrorKind::InvalidLabel);
    }

    WindowDefinition definition;
    definition.label = std::string(label);
    const auto pending = make_pending_window(definition);
    EXPECT_EQ(pending.has_value(), valid);
}

// Letters and digits beyond ASCII pass, including accented Latin, Han and an Arabic-Indic digit.
// The only other characters allowed are the four marks - / : _ so space, dot, line feed, NUL, an
// emoji and an invalid byte all fail.
INSTANTIATE_TEST_SUITE_P(
    WindowSettings, Labels,
    ::testing::Values(LabelCase{"Main", "main", true}, LabelCase{"AllFourMarks", "a-b/c:d_e", true},
                      LabelCase{"DigitsOnly", "2024", true},
                      LabelCase{"AccentedLatin", "fen\xC3\xAAtre", true},
                      LabelCase{"Han", "\xE7\xAA\x97\xE5\x8F\xA3", true},
                      LabelCase{"ArabicIndicDigit", "w\xD9\xA3", true},
                      LabelCase{"Empty", "", false}, LabelCase{"Space", "my window", false},
                      LabelCase{"Dot", "a.b", false},
                      LabelCase{"TrailingLineFeed", "main\n", false},
                      LabelCase{"NulInside", std::string_view("ma\0in", 5), false},
                      LabelCase{"Emoji", "w\xF0\x9F\x98\x80", false},
                      LabelCase{"InvalidUtf8", "main\xFF", false}),
    ParamName{});

// The refused label appears in the message wrapped in backticks.
TEST(WindowSettings, RefusedLabelIsNamedInTheError) {
    const auto result = validate_label("bad label");
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message, HasSubstr("`bad label`"));
}

// An empty PagePath maps to the origin plus "/". A page path joins the origin with a single slash,
// whether or not it starts with one. An ExternalUrl comes back exactly as written, and the origin
// is ignored.
TEST(StartUrl, IndexOpensAtTheRootOtherPagesAtTheirPathExternalUrlsAsWritten) {
    constexpr std::string_view origin = "casement://localhost";
    EXPECT_EQ(start_url(PagePath{}, origin), "casement://localhost/");
    EXPECT_EQ(start_url(PagePath{"indexant.html"}, origin), "casement://localhost/indexant.html");
    EXPECT_EQ(start_url(PagePath{"/sub/page.html"}, origin), "casement://localhost/sub/page.html");
    EXPECT_EQ(start_url(ExternalUrl{"https://example.org/a?b#c"}, origin),
              "https://example.org/a?b#c");
}
