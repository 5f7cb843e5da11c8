// SPDX-License-Identifier: MIT
// The overlay on a desktop with two monitors: it covers the monitor on which the desktop
// places a new window, its canvas takes that monitor's size, and it comes back there.
// GoogleTest goes first: Xlib's macros (None among them) would break its headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "overlay_program.h"
#include "tests/e2e/support/wait.h"

using namespace inkveil::e2e;

namespace {

constexpr const char* kPlainTitle = "e2e plain window";

struct MonitorCase {
    const char* name;
    std::vector<DummyMonitor> monitors;
    WindowManager window_manager;
    /// The monitor the overlay covers: where the window manager puts a plain new GTK window
    /// (openbox: the primary), or without one the primary.
    std::size_t covered;
};

const MonitorCase kCases[] = {
    {"PrimaryOnTheRight", {{1280, 1024, false}, {1920, 1080, true}}, WindowManager::Openbox, 1},
    {"PrimaryOnTheLeft", {{1280, 1024, true}, {1920, 1080, false}}, WindowManager::Openbox, 0},
    {"LargerOnTheLeftPrimaryOnTheRight",
     {{1920, 1080, false}, {1280, 1024, true}},
     WindowManager::Openbox,
     1},
    {"NoWindowManagerPrimaryOnTheRight",
     {{1280, 1024, false}, {1920, 1080, true}},
     WindowManager::Off,
     1},
};

void PrintTo(const MonitorCase& c, std::ostream* stream) {
    *stream << c.name;
}

std::string monitor_list(const std::vector<Rect>& areas) {
    std::string text;
    for (const auto& area : areas)
        text += (text.empty() ? "" : ", ") + testing::PrintToString(area);
    return text;
}

/// The monitor that holds the centre of `window`, if any.
std::optional<std::size_t> monitor_of(const Rect& window, const std::vector<Rect>& areas) {
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (areas[i].contains(window.centre())) return i;
    return std::nullopt;
}

class OverlayMonitors : public testing::TestWithParam<MonitorCase> {
protected:
    void TearDown() override {
        if (HasFailure() && m_overlay) {
            std::cerr << "program's error output:\n" << m_overlay->process().stderr_text();
        }
    }

    /// Where the desktop puts a plain new GTK window: opens one, reads which monitor holds it,
    /// and closes it again.
    std::expected<std::size_t, std::string> where_a_new_window_goes(
        const std::vector<Rect>& areas) {
        ChildOptions child;
        child.argv = {E2E_PLAIN_WINDOW, kPlainTitle};
        child.environment = m_overlay->session().environment();
        child.output_folder = m_overlay->session().log_folder();
        auto plain = ChildProcess::spawn(std::move(child));
        if (!plain) return std::unexpected(plain.error());
        auto& client = m_overlay->client();
        const auto window = client.wait_for_window_mapped(kPlainTitle, action_deadline());
        if (!window) return std::unexpected(window.error());
        const auto geometry = client.geometry(*window);
        if (!geometry) return std::unexpected(std::string("the plain window has no geometry"));
        const auto monitor = monitor_of(*geometry, areas);
        if (!monitor)
            return std::unexpected("the plain window at " + testing::PrintToString(*geometry) +
                                   " lies on none of " + monitor_list(areas));
        plain->terminate();
        // Until the window manager has let go of the window, the keyboard focus may still be
        // on its frame, and a key pressed then would be lost with it.
        if (auto gone = wait_until(
                "the window manager to let go of the plain window",
                [&] {
                    const auto clients = client.stacking_order();
                    return std::find(clients.begin(), clients.end(), *window) == clients.end();
                },
                action_deadline());
            !gone)
            return std::unexpected(gone.message());
        if (auto focus = m_overlay->wait_for_keyboard_focus(); !focus)
            return std::unexpected(focus.message());
        return *monitor;
    }

    /// The overlay's window covers `area` exactly.
    testing::AssertionResult covers(const Rect& area) {
        auto& client = m_overlay->client();
        std::optional<Rect> seen;
        auto result = wait_until(
            "the overlay to cover " + testing::PrintToString(area),
            [&] {
                seen = client.geometry(m_overlay->window());
                return seen == area;
            },
            action_deadline());
        if (!result)
            return result << "; it stands at "
                          << (seen ? testing::PrintToString(*seen) : std::string("nowhere"));
        return result;
    }

    /// Every monitor but `covered` shows the desktop at its corners and centre.
    void expect_desktop_on_the_others(const std::vector<Rect>& areas, std::size_t covered) {
        const auto shot = m_overlay->client().capture_root();
        for (std::size_t i = 0; i < areas.size(); ++i) {
            if (i == covered) continue;
            const auto& a = areas[i];
            for (const Point point :
                 {Point{a.x, a.y}, Point{a.x + a.width - 1, a.y}, Point{a.x, a.y + a.height - 1},
                  Point{a.x + a.width - 1, a.y + a.height - 1}, a.centre()}) {
                EXPECT_EQ(shot.pixel(point), kRootColour) << "monitor " << a << " at " << point;
            }
        }
    }

    std::optional<OverlayProgram> m_overlay;
};

TEST_P(OverlayMonitors, CoversTheMonitorANewWindowGoesToAndComesBackThere) {
    if (const auto reason = dummy_xorg_unavailable())
        GTEST_SKIP() << "no X server with two monitors: " << *reason;
    const auto& param = GetParam();
    OverlayOptions options;
    options.session.server = XServer::DummyXorg;
    options.session.monitors = param.monitors;
    options.session.window_manager = param.window_manager;
    auto program = OverlayProgram::start(options);
    ASSERT_TRUE(program) << program.error();
    m_overlay.emplace(std::move(*program));
    ASSERT_TRUE(m_overlay->wait_until_loaded());

    const auto areas = monitor_areas(param.monitors);
    const std::size_t expected = param.covered;
    if (param.window_manager != WindowManager::Off) {
        // The reference: the desktop's own choice for a new window.
        const auto reference = where_a_new_window_goes(areas);
        ASSERT_TRUE(reference) << reference.error();
        ASSERT_EQ(*reference, expected)
            << "the window manager put a plain new window on " << areas[*reference];
    }
    const Rect monitor = areas[expected];
    SCOPED_TRACE("monitors " + monitor_list(areas) + "; to cover " +
                 testing::PrintToString(monitor));

    ASSERT_TRUE(m_overlay->show());
    EXPECT_TRUE(covers(monitor));
    // The canvas reaches the monitor's far corner only when it has the monitor's size: a
    // canvas made for the other monitor ends short of it on one axis or the other.
    const Point corner{monitor.x + monitor.width - 30, monitor.y + monitor.height - 12};
    m_overlay->stroke({corner.x - 100, corner.y}, 100);
    EXPECT_TRUE(m_overlay->wait_for_pixel(corner, kOrange));
    expect_desktop_on_the_others(areas, expected);
    m_overlay->save_screenshot("shown");

    ASSERT_TRUE(m_overlay->hide());
    ASSERT_TRUE(m_overlay->show());
    EXPECT_TRUE(covers(monitor));
    EXPECT_TRUE(m_overlay->wait_for_pixel(corner, kOrange));
    expect_desktop_on_the_others(areas, expected);
    m_overlay->save_screenshot("shown-again");
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayMonitors, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
