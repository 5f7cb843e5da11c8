// SPDX-License-Identifier: MIT
#include "tests/e2e/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>

#include "tests/e2e/support/probe_window.h"
#include "tests/e2e/support/wait.h"

namespace inkveil::e2e {
namespace {

// With kDisplayCount, display numbers run from 100 to 999.
constexpr int kFirstDisplay = 100;
constexpr int kDisplayCount = 900;
// Server starts are limited both by this count and by the deadline.
constexpr int kServerAttempts = 8;

// Every pixel on screen must be exactly what the clients drew: no shadows, fades, dimming,
// rounding or blur. xrender is the backend that works without a GPU. A full-screen window
// must stay composited, or its transparent parts would be black instead of showing the root.
constexpr std::string_view kPicomConfig = R"(backend = "xrender";
vsync = false;
shadow = false;
fading = false;
inactive-opacity = 1.0;
active-opacity = 1.0;
frame-opacity = 1.0;
inactive-dim = 0.0;
blur-background = false;
corner-radius = 0;
unredir-if-possible = false;
)";

// openbox's stock bindings press-grab the buttons on every client window to focus and raise it
// on a click, then replay the click; while the grab holds, the pointer's moves queue up and
// reach the client all with the last position. A test's drags must arrive as made, so clients
// get no bindings; windows still take the focus when they map.
constexpr std::string_view kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
  </focus>
  <placement>
    <policy>Smart</policy>
  </placement>
  <desktops>
    <number>1</number>
  </desktops>
  <keyboard>
  </keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag">
        <action name="Move"/>
      </mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// In use if the socket or the lock file exists; a filesystem error is ignored and counts as not
// existing.
bool display_in_use(int number) {
    const std::string n = std::to_string(number);
    std::error_code ignored;
    return std::filesystem::exists("/tmp/.X11-unix/X" + n, ignored) ||
           std::filesystem::exists("/tmp/.X" + n + "-lock", ignored);
}

/// A display number whose socket and lock file do not exist, searching from `from` onwards.
std::optional<int> free_display(int from) {
    for (int offset = 0; offset < kDisplayCount; ++offset) {
        // Wraps around within the range: from 998, offsets 0, 1 and 2 give 998, 999 and then 100 +
        // (898 + 2) % 900 = 100. A from of 1000 also gives 100.
        const int number = kFirstDisplay + (from - kFirstDisplay + offset) % kDisplayCount;
        if (!display_in_use(number)) return number;
    }
    // Every one of the 900 numbers has a socket or a lock file.
    return std::nullopt;
}

/// Reads what the server writes on its -displayfd descriptor once it accepts connections:
/// its display number and a line end. Nullopt if the server closed it (it failed) or the
/// deadline passed.
std::optional<std::string> read_ready_line(int fd, Deadline deadline) {
    std::string text;
    while (text.find('\n') == std::string::npos) {
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, deadline.remaining_ms());
        // An interrupted poll is retried; remaining_ms is asked again, so the deadline still
        // holds.
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the deadline passed.
        if (ready <= 0) return std::nullopt;
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file: the server closed the descriptor, or exited, before it wrote the line.
        if (got <= 0) return std::nullopt;
        text.append(buffer, static_cast<size_t>(got));
    }
    // "101\n" gives "101"; anything after the first line end is dropped.
    return text.substr(0, text.find('\n'));
}

/// The XDG base folders in a session's home: each one's variable and path under the home.
struct HomeFolder {
    const char* variable;
    const char* path;
};
// Each session gets its own copy of these folders under its home, so programs keep no state from
// the user or from other sessions.
constexpr HomeFolder kHomeFolders[] = {{"XDG_CONFIG_HOME", ".config"},
                                       {"XDG_CACHE_HOME", ".cache"},
                                       {"XDG_DATA_HOME", ".local/share"},
                                       {"XDG_STATE_HOME", ".local/state"},
                                       {"XDG_RUNTIME_DIR", "runtime"}};

std::filesystem::path home_of(const std::filesystem::path& log_folder) {
    // The home sits inside the log folder, so when the session owns a temporary folder it goes
    // away with it.
    return log_folder / "home";
}

std::string tail(const std::string& text) {
    constexpr size_t kShown = 2000;
    // Keeps the last 2000 characters, prefixed with "...".
    return text.size() > kShown ? "..." + text.substr(text.size() - kShown) : text;
}

std::string failure(std::string what, ChildProcess& child) {
    return what + "; " + child.describe() + " wrote: \"" + tail(child.stderr_text()) + "\"";
}

}  // namespace

// Only the X server: neither a window manager nor a compositor.
XSessionOptions XSessionOptions::bare() {
    XSessionOptions options;
    options.window_manager = WindowManager::Off;
    options.compositor = Compositor::Off;
    return options;
}

// Steps run in a fixed order, all under one deadline: folders, home, server, monitors, connection,
// root colour, window manager, compositor, root check. On failure the session is returned as
// destroyed, and its destructor stops whatever children were started.
std::expected<XSession, std::string> XSession::start(XSessionOptions options) {
    const auto deadline = Deadline::in(options.start_timeout);
    XSession session;
    session.m_options = std::move(options);
    if (session.m_options.log_folder.empty()) {
        // Without a given folder, a temporary one is created and owned, and stop deletes it.
        auto folder = TempFolder::create("e2e-session-");
        if (!folder) return std::unexpected(folder.error());
        session.m_log_folder = folder->path();
        session.m_own_folder = std::move(*folder);
    } else {
        session.m_log_folder = session.m_options.log_folder;
        std::error_code error;
        // A given folder is created if needed and is never deleted.
        std::filesystem::create_directories(session.m_log_folder, error);
        if (error)
            return std::unexpected("cannot create " + session.m_log_folder.string() + ": " +
                                   error.message());
    }

    if (auto made = session.make_home(); !made) return std::unexpected(made.error());
    if (auto started = session.start_server(deadline); !started)
        return std::unexpected(started.error());
    if (!session.m_options.monitors.empty()) {
        // Monitors are arranged before any test client connects.
        if (auto arranged = arrange_monitors(session.m_options.monitors, session.environment(),
                                             session.m_log_folder, deadline);
            !arranged)
            return std::unexpected(arranged.error());
    }
    // Declared after session, so on every return it closes before the session's server could stop,
    // as XClient requires.
    auto client = session.connect();
    if (!client) return std::unexpected(client.error());
    if (const auto colour = session.m_options.root_colour) {
        // The colour is set before any window manager or compositor starts.
        if (auto done = session.set_root_colour(*colour, deadline); !done)
            return std::unexpected(done.error());
    }
    if (session.m_options.window_manager == WindowManager::Openbox) {
        if (auto done = session.start_window_manager(*client, deadline); !done)
            return std::unexpected(done.error());
    }
    if (session.m_options.compositor == Compositor::Picom) {
        if (auto done = session.start_compositor(*client, deadline); !done)
            return std::unexpected(done.error());
    }
    if (const auto colour = session.m_options.root_colour) {
        // A compositor paints the root some time after it takes over; wait until it has.
        const Point centre = client->screen().centre();
        if (auto shown = wait_until(
                "the root to show " + colour->hex(),
                [&]() -> testing::AssertionResult {
                    // A one-pixel capture at the centre on each poll; pixel is nullopt when
                    // unreadable, which never equals the colour.
                    const auto pixel = client->capture({centre.x, centre.y, 1, 1}).pixel(centre);
                    if (pixel == colour) return testing::AssertionSuccess();
                    return testing::AssertionFailure()
                           << "pixel " << centre << " is "
                           << (pixel ? pixel->hex() : std::string("unreadable"));
                },
                deadline);
            !shown)
            return std::unexpected(shown.message());
    }
    return session;
}

std::expected<void, std::string> XSession::start_server(Deadline deadline) {
    std::random_device random;
    // A random start spreads concurrent test processes over the range; random() % 900 gives 0 to
    // 899.
    int candidate = kFirstDisplay + static_cast<int>(random() % kDisplayCount);
    std::string failures;
    for (int attempt = 0; attempt < kServerAttempts && !deadline.expired(); ++attempt) {
        const auto number = free_display(candidate);
        if (!number) return std::unexpected(std::string("no free display number"));
        // The next attempt searches from one past this number, so a number that failed is not
        // tried again at once.
        candidate = *number + 1;

        int ready[2];
        // O_CLOEXEC keeps both ends out of other children; the write end reaches the server only
        // through the explicit mapping to fd 3.
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return std::unexpected(std::string("pipe2: ") + std::strerror(errno));
        ChildOptions options;
        if (m_options.server == XServer::DummyXorg) {
            auto command = dummy_xorg_command(*number, m_log_folder, 3);
            if (!command) {
                ::close(ready[0]);
                ::close(ready[1]);
                return std::unexpected(command.error());
            }
            options.argv = std::move(*command);
        } else {
            // -displayfd 3 makes Xvfb write its display number on fd 3 once it accepts
            // connections.
            options.argv = {"Xvfb",
                            ":" + std::to_string(*number),
                            "-screen",
                            "0",
                            std::to_string(m_options.width) + "x" +
                                std::to_string(m_options.height) + "x" +
                                std::to_string(m_options.depth),
                            "-noreset",
                            "-nolisten",
                            "tcp",
                            "-displayfd",
                            "3"};
        }
        // DISPLAY is unset so that the server does not inherit the parent's display.
        options.environment = Environment::inherit().unset("DISPLAY");
        options.output_folder = m_log_folder;
        options.output_name = options.argv.front();
        options.inherited_fds = {{ready[1], 3}};
        auto server = ChildProcess::spawn(std::move(options));
        ::close(ready[1]);
        if (!server) {
            ::close(ready[0]);
            return std::unexpected(server.error());
        }
        const auto line = read_ready_line(ready[0], deadline);
        ::close(ready[0]);
        // The server must report the very number it was started with.
        if (line && *line == std::to_string(*number)) {
            m_display_number = *number;
            m_display_name = ":" + std::to_string(*number);
            m_server = std::move(*server);
            return {};
        }
        // Most likely another server took the number between the check and the start.
        server->terminate();
        failures += "\n" + failure("display :" + std::to_string(*number) + " failed", *server);
    }
    return std::unexpected("the X server did not start:" + failures);
}

// Every session child gets the session environment and writes its output into the log folder.
std::expected<ChildProcess, std::string> XSession::spawn(std::vector<std::string> argv) const {
    ChildOptions options;
    options.argv = std::move(argv);
    options.environment = environment();
    options.output_folder = m_log_folder;
    return ChildProcess::spawn(std::move(options));
}

std::expected<void, std::string> XSession::set_root_colour(Rgb colour, Deadline deadline) {
    auto setter = spawn({"hsetroot", "-solid", colour.hex()});
    if (!setter) return std::unexpected(setter.error());
    const auto status = setter->wait_exit(deadline);
    // wait_exit gives nullopt when the process has not finished by the deadline, and nullopt != 0
    // holds, so both a nonzero exit and a hang fail here.
    if (status != 0)
        return std::unexpected(failure(
            "hsetroot " + (status ? "exited with " + std::to_string(*status) : "did not finish"),
            *setter));
    return {};
}

std::expected<void, std::string> XSession::start_window_manager(const XClient& client,
                                                                Deadline deadline) {
    const auto config = m_log_folder / "openbox-rc.xml";
    // The temporary stream is flushed and closed at the end of the statement, before openbox reads
    // the file.
    std::ofstream(config) << kOpenboxConfig;
    auto manager = spawn({"openbox", "--sm-disable", "--config-file", config.string()});
    if (!manager) return std::unexpected(manager.error());
    // Kept before waiting, so stop terminates openbox even when the waiting fails.
    m_window_manager = std::move(*manager);
    // A window manager announces itself with a window that names itself in the same property.
    const auto announced = [&] {
        const auto check = client.window_property(client.root(), "_NET_SUPPORTING_WM_CHECK");
        // The check window must name itself; a stale root property naming a vanished window fails,
        // because reading that window's property gives nullopt.
        return check && client.window_property(*check, "_NET_SUPPORTING_WM_CHECK") == check;
    };
    auto result = wait_until(
        "the window manager to announce itself",
        [&] { return announced() || !m_window_manager->running(); }, deadline);
    if (!result || !m_window_manager->running())
        return std::unexpected(failure(result.message(), *m_window_manager));

    // openbox may read an event off its connection while still starting up and then sleep
    // until the next one arrives: a window mapped in that moment stays unmapped. So wait until
    // it has managed a window of ours, waking it with a root property change each time it has
    // not yet.
    const Atom wake = XInternAtom(client.display(), "_E2E_SESSION_WAKE", False);
    WindowId managed = None;
    {
        // The sentinel lives only inside this block and is destroyed at its end, before the wait
        // below.
        auto sentinel = ProbeWindow::create(m_display_name,
                                            {.title = "session sentinel", .area = {0, 0, 1, 1}});
        if (!sentinel) return std::unexpected(sentinel.error());
        sentinel->map();
        managed = sentinel->id();
        result = wait_until(
            "the window manager to map a window",
            [&] {
                // Viewable means openbox has handled the map request and mapped the window.
                if (client.is_viewable(managed)) return true;
                const long value = 1;
                XChangeProperty(client.display(), client.root(), wake, XA_CARDINAL, 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
                // The sync sends the property change to the server before the next poll.
                client.sync();
                return false;
            },
            deadline);
        if (!result) return std::unexpected(failure(result.message(), *m_window_manager));
    }
    // The wake property is removed from the root once it has done its job.
    XDeleteProperty(client.display(), client.root(), wake);
    // Waits until the destroyed sentinel has left the client list, so no trace of it remains when
    // tests begin.
    result = wait_until(
        "the window manager to let go of a destroyed window",
        [&] {
            const auto clients = client.stacking_order();
            return std::find(clients.begin(), clients.end(), managed) == clients.end();
        },
        deadline);
    if (!result) return std::unexpected(failure(result.message(), *m_window_manager));
    return {};
}

std::expected<void, std::string> XSession::start_compositor(const XClient& client,
                                                            Deadline deadline) {
    const auto config = m_log_folder / "picom.conf";
    std::ofstream(config) << kPicomConfig;
    auto compositor = spawn({"picom", "--config", config.string()});
    if (!compositor) return std::unexpected(compositor.error());
    m_compositor = std::move(*compositor);
    // A compositing manager owns the selection _NET_WM_CM_Sn for screen n, e.g. _NET_WM_CM_S0 on
    // screen 0.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(client.display()));
    const Atom owner_atom = XInternAtom(client.display(), selection.c_str(), False);
    const auto owned = [&] { return XGetSelectionOwner(client.display(), owner_atom) != None; };
    const auto result = wait_until(
        "the compositor to own " + selection, [&] { return owned() || !m_compositor->running(); },
        deadline);
    // A compositor that exited is reported even when the selection was owned at the last poll.
    if (!result || !m_compositor->running())
        return std::unexpected(failure(result.message(), *m_compositor));
    return {};
}

XSession& XSession::operator=(XSession&& other) noexcept {
    if (this != &other) {
        // This session's processes and folder are released before the other's are taken over.
        stop();
        m_options = std::move(other.m_options);
        m_own_folder = std::move(other.m_own_folder);
        m_log_folder = std::move(other.m_log_folder);
        // The moved-from session is left with display number -1.
        m_display_number = std::exchange(other.m_display_number, -1);
        m_display_name = std::move(other.m_display_name);
        m_server = std::move(other.m_server);
        m_window_manager = std::move(other.m_window_manager);
        m_compositor = std::move(other.m_compositor);
    }
    return *this;
}

XSession::~XSession() {
    stop();
}

void XSession::stop() {
    // Clients first, the server last: a client whose server vanished may spin or complain.
    m_compositor.reset();
    m_window_manager.reset();
    m_server.reset();
    // The folder goes last, after every child that writes its output into it has stopped.
    m_own_folder.reset();
}

std::expected<void, std::string> XSession::make_home() const {
    const auto home = home_of(m_log_folder);
    for (const auto& folder : kHomeFolders) {
        const auto path = home / folder.path;
        std::error_code error;
        std::filesystem::create_directories(path, error);
        // A runtime folder must be its owner's alone, or programs refuse it.
        if (!error) std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
        if (error)
            return std::unexpected("cannot create " + path.string() + ": " + error.message());
    }
    return {};
}

Environment XSession::environment() const {
    // The bus address names a socket that does not exist, so children cannot reach the user's
    // session bus; WAYLAND_DISPLAY is unset so toolkits use X11.
    auto environment = Environment::inherit()
                           .set("DISPLAY", m_display_name)
                           .set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent")
                           .unset("WAYLAND_DISPLAY");
    const auto home = home_of(m_log_folder);
    environment.set("HOME", home.string());
    for (const auto& folder : kHomeFolders)
        environment.set(folder.variable, (home / folder.path).string());
    return environment;
}

std::vector<pid_t> XSession::process_ids() const {
    std::vector<pid_t> ids;
    // Children not started are skipped; the ids come in the order server, window manager,
    // compositor.
    for (const auto* child : {&m_server, &m_window_manager, &m_compositor})
        if (*child && child->value().pid() > 0) ids.push_back(child->value().pid());
    return ids;
}

}  // namespace inkveil::e2e
