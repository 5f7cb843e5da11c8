// SPDX-License-Identifier: MIT
// Every test process gets an X server, a session bus address that leads nowhere (so GLib
// starts no bus daemon that outlives the test) and data, cache and configuration folders of
// its own, all before GTK starts. ctest runs each test in a process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>

#include "tests/e2e/support/temp_folder.h"
#include "tests/e2e/support/x_session.h"

namespace {

using inkveil::e2e::TempFolder;
using inkveil::e2e::XSession;
using inkveil::e2e::XSessionOptions;

class DisplaySession : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        auto folder = TempFolder::create("inkveil-e2e-");
        ASSERT_TRUE(folder) << folder.error();
        m_folder.emplace(std::move(*folder));
        const auto& home = m_folder->path();
        // The web view's profile folder lands here, not in the user's home.
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        // GLib reads these folders once: the desktop's default handlers come from here too.
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

        // The server alone: the harness's window needs neither a window manager nor a
        // compositor, nor a root colour.
        XSessionOptions options = XSessionOptions::bare();
        options.width = 1280;
        options.height = 1024;
        options.root_colour.reset();
        options.start_timeout = std::chrono::seconds(30);
        auto session = XSession::start(options);
        ASSERT_TRUE(session) << session.error();
        ::setenv("DISPLAY", session->display_name().c_str(), 1);
        m_session.emplace(std::move(*session));
    }

    void TearDown() override {
        m_session.reset();
        m_folder.reset();
    }

private:
    std::optional<TempFolder> m_folder;
    std::optional<XSession> m_session;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DisplaySession);
    return RUN_ALL_TESTS();
}
