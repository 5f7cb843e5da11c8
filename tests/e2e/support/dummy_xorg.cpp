// SPDX-License-Identifier: MIT
#include "tests/e2e/support/dummy_xorg.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/x_session.h"

namespace inkveil::e2e {
namespace {

// The framebuffer is as large as any layout of the tests needs; outputs turned on later
// share it. Without input devices of its own the server takes none of the machine's
// keyboards and mice: the tests' input comes through XTest.
constexpr std::string_view kConfig = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4000 1200
    EndSubSection
EndSection
)";

constexpr const char* kDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

std::string output_name(std::size_t index) {
    return "DUMMY" + std::to_string(index);
}
std::string mode_name(const DummyMonitor& monitor) {
    return "e2e_" + std::to_string(monitor.width) + "x" + std::to_string(monitor.height);
}

/// An xrandr mode line at 60 Hz with short blanking; the dummy driver shows any timing.
std::vector<std::string> mode_line(const DummyMonitor& monitor) {
    const int h = monitor.width;
    const int v = monitor.height;
    const int h_total = h + 160;
    const int v_total = v + 40;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.2f", h_total * v_total * 60.0 / 1e6);
    std::vector<std::string> line{mode_name(monitor), clock};
    for (const int value : {h, h + 48, h + 80, h_total, v, v + 3, v + 8, v_total})
        line.push_back(std::to_string(value));
    line.insert(line.end(), {"+hsync", "-vsync"});
    return line;
}

/// Runs xrandr with `arguments` and returns what it wrote on its standard output.
std::expected<std::string, std::string> xrandr_output(std::vector<std::string> arguments,
                                                      const Environment& environment,
                                                      const std::filesystem::path& log_folder,
                                                      Deadline deadline) {
    arguments.insert(arguments.begin(), "xrandr");
    ChildOptions options;
    options.argv = arguments;
    options.environment = environment;
    options.output_folder = log_folder;
    auto xrandr = ChildProcess::spawn(std::move(options));
    if (!xrandr) return std::unexpected(xrandr.error());
    const auto status = xrandr->wait_exit(deadline);
    if (status == 0) return xrandr->stdout_text();
    std::string command;
    for (const auto& argument : arguments) command += " " + argument;
    return std::unexpected(
        command + (status ? " exited with " + std::to_string(*status) : " did not finish") + ": " +
        xrandr->stderr_text());
}

std::expected<void, std::string> run_xrandr(std::vector<std::string> arguments,
                                            const Environment& environment,
                                            const std::filesystem::path& log_folder,
                                            Deadline deadline) {
    auto output = xrandr_output(std::move(arguments), environment, log_folder, deadline);
    if (!output) return std::unexpected(output.error());
    return {};
}

std::optional<std::string> try_dummy_xorg() {
    if (!std::filesystem::exists(kDriver))
        return std::string("the dummy video driver is not installed (") + kDriver +
               "; package xserver-xorg-video-dummy)";
    XSessionOptions options = XSessionOptions::bare();
    options.server = XServer::DummyXorg;
    options.root_colour.reset();
    auto session = XSession::start(options);
    if (!session) return "Xorg with the dummy video driver does not start here: " + session.error();
    return std::nullopt;
}

}  // namespace

std::vector<Rect> monitor_areas(std::span<const DummyMonitor> monitors) {
    std::vector<Rect> areas;
    int x = 0;
    for (const auto& monitor : monitors) {
        areas.push_back({x, 0, monitor.width, monitor.height});
        x += monitor.width;
    }
    return areas;
}

std::optional<std::string> dummy_xorg_unavailable() {
    static std::once_flag tried;
    static std::optional<std::string> reason;
    std::call_once(tried, [] { reason = try_dummy_xorg(); });
    return reason;
}

std::expected<std::vector<std::string>, std::string> dummy_xorg_command(
    int number, const std::filesystem::path& folder, int ready_fd) {
    const auto config = folder / "xorg.conf";
    const auto config_folder = folder / "xorg.conf.d";
    std::error_code error;
    std::filesystem::create_directories(config_folder, error);
    if (error)
        return std::unexpected("cannot create " + config_folder.string() + ": " + error.message());
    if (!(std::ofstream(config) << kConfig))
        return std::unexpected("cannot write " + config.string());
    // An empty configuration folder keeps the machine's own snippets out. The server shares
    // the virtual terminal it was started on rather than taking one and switching to it.
    return std::vector<std::string>{"Xorg",        ":" + std::to_string(number),
                                    "-config",     config.string(),
                                    "-configdir",  config_folder.string(),
                                    "-noreset",    "-nolisten",
                                    "tcp",         "-sharevts",
                                    "-novtswitch", "-keeptty",
                                    "-logfile",    (folder / "Xorg.log").string(),
                                    "-displayfd",  std::to_string(ready_fd)};
}

std::expected<void, std::string> arrange_monitors(std::span<const DummyMonitor> monitors,
                                                  const Environment& environment,
                                                  const std::filesystem::path& log_folder,
                                                  Deadline deadline) {
    std::set<std::string> modes;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (modes.insert(mode_name(monitors[i])).second) {
            auto line = mode_line(monitors[i]);
            line.insert(line.begin(), "--newmode");
            if (auto made = run_xrandr(line, environment, log_folder, deadline); !made) return made;
        }
        if (auto added = run_xrandr({"--addmode", output_name(i), mode_name(monitors[i])},
                                    environment, log_folder, deadline);
            !added)
            return added;
    }
    // All outputs in one request, so that the screen takes its final size at once.
    std::vector<std::string> layout;
    const auto areas = monitor_areas(monitors);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        layout.insert(layout.end(),
                      {"--output", output_name(i), "--mode", mode_name(monitors[i]), "--pos",
                       std::to_string(areas[i].x) + "x" + std::to_string(areas[i].y)});
        if (monitors[i].primary) layout.push_back("--primary");
    }
    if (std::none_of(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; }))
        layout.push_back("--noprimary");
    if (auto laid_out = run_xrandr(layout, environment, log_folder, deadline); !laid_out)
        return laid_out;

    // The server counts a newly enabled output as disconnected until a client asks it to look
    // at its outputs again, and clients that read only what it already knows (GDK does) would
    // not see that monitor. A full query makes it look.
    if (auto probed = run_xrandr({"--query"}, environment, log_folder, deadline); !probed)
        return probed;
    auto current = xrandr_output({"--current"}, environment, log_folder, deadline);
    if (!current) return std::unexpected(current.error());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (current->find("\n" + output_name(i) + " connected") == std::string::npos)
            return std::unexpected(output_name(i) + " is not connected: " + *current);
    }
    return {};
}

}  // namespace inkveil::e2e
