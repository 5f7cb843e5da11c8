// SPDX-License-Identifier: MIT
// The overlay's page stays the drawing page, or comes back as one: things dropped on the
// overlay do not replace it, and after a reload from the context menu the hot key still works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "overlay_program.h"
#include "tests/e2e/support/wait.h"

using namespace inkveil::e2e;

namespace {

/// What a test drags onto the overlay, and whether the overlay takes the drop.
struct DropCase {
    const char* what;
    std::vector<std::string> offer;
    bool taken;
};

class OverlayPage : public OverlayTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OverlayTest::SetUp());
        ASSERT_TRUE(overlay().show());
    }

    /// Opens a drag source offering `offer` above the shown overlay, drags from it onto the
    /// overlay and drops there; returns what the source heard of the drop.
    std::expected<std::string, std::string> drop(const std::string& title,
                                                 const std::vector<std::string>& offer) {
        ChildOptions options;
        options.argv = {E2E_DRAG_SOURCE, title};
        options.argv.insert(options.argv.end(), offer.begin(), offer.end());
        options.environment = overlay().session().environment();
        options.output_folder = overlay().data_home();
        auto source = ChildProcess::spawn(std::move(options));
        if (!source) return std::unexpected(source.error());
        auto window = client().wait_for_window_mapped(title, startup_deadline());
        if (!window) return std::unexpected(window.error());
        // Above the overlay, once the window manager has placed it there.
        if (!wait_until(
                "the drag source is on top",
                [&] {
                    const auto order = client().stacking_order();
                    return !order.empty() && order.back() == *window;
                },
                action_deadline())) {
            return std::unexpected("the drag source did not come above the overlay");
        }
        const auto area = client().geometry(*window);
        if (!area) return std::unexpected("the drag source has no geometry");
        const Point from{area->x + area->width / 2, area->y + area->height / 2};
        std::vector<Point> path;
        for (int step = 0; step <= 20; ++step) {
            path.push_back({from.x + (kDropPoint.x - from.x) * step / 20,
                            from.y + (kDropPoint.y - from.y) * step / 20});
        }
        client().drag(path);
        const auto heard =
            source->wait_for_output("\n", action_deadline()) ? source->stdout_text() : "";
        if (heard.empty()) return std::unexpected("the drag source heard nothing of the drop");
        return heard.substr(0, heard.find('\n'));
    }

    /// The page is still the drawing page: a stroke draws, and the rest of the screen shows
    /// the desktop.
    void expect_the_drawing_page(Point at) {
        overlay().stroke(at, 200);
        EXPECT_TRUE(overlay().wait_for_pixel({at.x + 100, at.y}, kOrange));
        const auto shot = client().capture_root();
        for (const Point point : {Point{0, 0}, Point{1919, 1079}, kDropPoint}) {
            EXPECT_EQ(shot.pixel(point), kRootColour) << "at " << point;
        }
    }

    static constexpr Point kDropPoint{900, 500};
};

/// A window that has appeared on the screen since `before` and covers `point`, as a popup menu
/// opened there does.
std::optional<WindowId> new_window_at(const XClient& client, const std::set<WindowId>& before,
                                      Point point) {
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(client.display(), client.root(), &root, &parent, &children, &count)) {
        return std::nullopt;
    }
    std::optional<WindowId> found;
    for (unsigned i = 0; i < count; ++i) {
        if (before.contains(children[i]) || !client.is_viewable(children[i])) continue;
        const auto area = client.geometry(children[i]);
        if (area && point.x >= area->x && point.x < area->x + area->width && point.y >= area->y &&
            point.y < area->y + area->height) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

std::set<WindowId> viewable_windows(const XClient& client) {
    std::set<WindowId> windows;
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(client.display(), client.root(), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if (client.is_viewable(children[i])) windows.insert(children[i]);
        }
        if (children) XFree(children);
    }
    return windows;
}

}  // namespace

TEST_F(OverlayPage, DroppedFilesLinksAndTextNeverReplaceTheDrawingPage) {
    const auto notes = overlay().data_home() / "notes.txt";
    std::ofstream(notes) << "notes that must not cover the screen\n";
    const DropCase cases[] = {
        {"a file", {"--uri", "file://" + notes.string()}, true},
        {"a link", {"--uri", "http://127.0.0.1:9/notes.html"}, true},
        {"a text", {"--text", "some words"}, false},
    };
    int source = 0;
    for (const auto& [what, offer, taken] : cases) {
        SCOPED_TRACE(what);
        const auto heard = drop("Drag source " + std::to_string(++source), offer);
        ASSERT_TRUE(heard) << heard.error();
        EXPECT_EQ(*heard == "dropped", taken) << *heard;
    }
    overlay().save_screenshot("after-drops");
    expect_the_drawing_page({300, 700});

    // The drag sources took the focus: the hot key gives it back, and Escape still ends it.
    ASSERT_TRUE(overlay().hide());
    ASSERT_TRUE(overlay().show());
    ASSERT_TRUE(client().key("Escape"));
    EXPECT_EQ(overlay().process().wait_exit(action_deadline()), 0);
}

TEST_F(OverlayPage, AfterReloadFromTheContextMenuTheHotKeyShowsAndHidesTheOverlay) {
    const auto before = viewable_windows(client());
    constexpr Point right_click{600, 400};
    client().click(right_click, 3);
    std::optional<WindowId> menu;
    ASSERT_TRUE(wait_until(
        "the context menu opens under the pointer",
        [&] {
            menu = new_window_at(client(), before, {right_click.x + 4, right_click.y + 4});
            return menu.has_value();
        },
        action_deadline()));
    const auto area = client().geometry(*menu);
    ASSERT_TRUE(area);
    // Reload is the menu's last item. The menu takes a click once it follows the pointer: the
    // item lights up under it.
    const Point reload{area->x + area->width / 2, area->y + area->height - area->height / 8};
    const Point beside{area->x + area->width - 8, reload.y};
    const auto colour_beside = [&] {
        return client().capture(Rect{beside.x, beside.y, 1, 1}).pixel(beside);
    };
    ASSERT_TRUE(wait_until(
        "the menu is drawn", [&] { return colour_beside() != kRootColour; }, action_deadline()));
    const auto unlit = colour_beside();
    int nudge = 0;
    ASSERT_TRUE(wait_until(
        "the Reload item lights up under the pointer",
        [&] {
            client().move_pointer({reload.x + (++nudge % 2) * 2, reload.y});
            return colour_beside() != unlit;
        },
        action_deadline(), std::chrono::milliseconds(50)));
    client().button_down(1);
    client().button_up(1);
    // The new page hides the overlay once it has loaded, as at start.
    ASSERT_TRUE(client().wait_for_unmapped(overlay().window(), startup_deadline()));
    ASSERT_TRUE(overlay().wait_for_keyboard_focus());

    ASSERT_TRUE(overlay().show());
    expect_the_drawing_page({300, 600});
    EXPECT_EQ(client().capture(Rect{600, 400, 1, 1}).pixel(600, 400), kRootColour)
        << "the dot of the right-click went with the old page";
    ASSERT_TRUE(overlay().hide());
    ASSERT_TRUE(overlay().show());
}
