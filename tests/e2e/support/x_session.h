// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/dummy_xorg.h"
#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/rgb.h"
#include "tests/e2e/support/temp_folder.h"
#include "tests/e2e/support/x_client.h"

namespace inkveil::e2e {

/// Which X server a session runs.
enum class XServer {
    /// Xvfb: one screen of the session's size, seen as one monitor.
    Xvfb,
    /// Xorg with the dummy video driver: real RandR outputs, one per monitor of the session.
    DummyXorg,
};
/// Whether a session runs a window manager.
enum class WindowManager { Openbox, Off };
/// Whether a session runs a compositing manager.
enum class Compositor { Picom, Off };

/// The root colour sessions show unless told otherwise.
inline constexpr Rgb kRootColour = Rgb::from_hex(0x336699);

/// What an X session consists of. The default is a desktop: openbox, picom and a solid root.
struct XSessionOptions {
    int width = 1920;
    int height = 1080;
    int depth = 24;
    XServer server = XServer::Xvfb;
    /// For DummyXorg, the monitors from left to right; the screen then takes their size and
    /// `width`, `height` and `depth` play no part. Left as the server starts when empty.
    std::vector<DummyMonitor> monitors;
    WindowManager window_manager = WindowManager::Openbox;
    Compositor compositor = Compositor::Picom;
    /// The solid root colour (set with hsetroot, which a compositor shows), or none.
    std::optional<Rgb> root_colour = kRootColour;
    /// Where the session's own processes write their output; by default a temporary folder
    /// removed with the session.
    std::filesystem::path log_folder;
    /// How long starting may take in all.
    std::chrono::milliseconds start_timeout{20000};

    /// No window manager and no compositor; the root colour stays.
    static XSessionOptions bare();
};

/// A private X server (Xvfb, or Xorg for monitors, on a display number no one else uses), with
/// the window manager, compositor and root colour the options ask for. `start` returns once each
/// is observably in place: the server accepts connections, the window manager has announced itself
/// (_NET_SUPPORTING_WM_CHECK), the compositor owns _NET_WM_CM_S0, and the root shows its
/// colour. openbox runs without mouse or key bindings of its own (a click on a window neither
/// focuses nor raises it; a newly mapped window gets the focus), and picom draws no shadows,
/// fades or dimming, so input arrives as sent and screenshots show exactly what clients drew.
/// The destructor stops everything it started, the server last, leaving no process; the
/// session's process ids and log folder stay readable until then. Each test can have its own
/// session, so tests can run in parallel. Move-only; declare it before any XClient or
/// ProbeWindow connected to it, so that those go first.
class XSession {
public:
    static std::expected<XSession, std::string> start(XSessionOptions options = {});

    XSession(XSession&&) noexcept = default;
    XSession& operator=(XSession&& other) noexcept;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession();

    /// ":N".
    const std::string& display_name() const { return m_display_name; }
    int display_number() const { return m_display_number; }
    const XSessionOptions& options() const { return m_options; }
    const std::filesystem::path& log_folder() const { return m_log_folder; }

    /// The environment for programs run in this session: the test's own, with DISPLAY set to
    /// this session, no WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS pointing nowhere so that
    /// nothing starts a session bus whose daemons would outlive the test, and HOME and the
    /// XDG base folders (config, cache, data, state, runtime) in a home of the session's own
    /// under its log folder, so that nothing it runs writes into the user's home.
    Environment environment() const;
    /// A new connection to this session.
    std::expected<XClient, std::string> connect() const { return XClient::connect(m_display_name); }
    /// The process ids of the server, window manager and compositor, for leak checks.
    std::vector<pid_t> process_ids() const;

private:
    XSession() = default;
    std::expected<void, std::string> make_home() const;
    std::expected<void, std::string> start_server(Deadline deadline);
    std::expected<void, std::string> set_root_colour(Rgb colour, Deadline deadline);
    std::expected<void, std::string> start_window_manager(const XClient& client, Deadline deadline);
    std::expected<void, std::string> start_compositor(const XClient& client, Deadline deadline);
    std::expected<ChildProcess, std::string> spawn(std::vector<std::string> argv) const;
    void stop();

    XSessionOptions m_options;
    std::optional<TempFolder> m_own_folder;
    std::filesystem::path m_log_folder;
    int m_display_number = -1;
    std::string m_display_name;
    std::optional<ChildProcess> m_server;
    std::optional<ChildProcess> m_window_manager;
    std::optional<ChildProcess> m_compositor;
};

}  // namespace inkveil::e2e
