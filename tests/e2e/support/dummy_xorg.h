// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/e2e/support/deadline.h"
#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/rect.h"

namespace inkveil::e2e {

/// One monitor of a server with RandR outputs: its size in pixels and whether it is the
/// primary one.
struct DummyMonitor {
    int width = 1920;
    int height = 1080;
    bool primary = false;
};

/// Where monitors laid out side by side, left to right and top-aligned, stand on the screen.
std::vector<Rect> monitor_areas(std::span<const DummyMonitor> monitors);

/// Why an Xorg server with the dummy video driver cannot run here (the driver is missing, or
/// the server does not start), or nothing when it can. Tries a server once per process and
/// remembers the outcome, so that a test can skip with the reason before it starts a session.
std::optional<std::string> dummy_xorg_unavailable();

/// The command that starts an Xorg server with the dummy video driver on display `number`,
/// reporting its display number on descriptor `ready_fd`. Writes its configuration into
/// `folder`, where the server also writes its log. The server grabs no input device of the
/// machine and does not switch the console to a virtual terminal of its own.
std::expected<std::vector<std::string>, std::string> dummy_xorg_command(
    int number, const std::filesystem::path& folder, int ready_fd);

/// Turns on one RandR output of a dummy Xorg server for each monitor, side by side from the
/// left as `monitor_areas` places them, and makes the one marked primary the primary output
/// (none when no monitor is marked). `environment` names the server in DISPLAY; `log_folder`
/// receives xrandr's output.
std::expected<void, std::string> arrange_monitors(std::span<const DummyMonitor> monitors,
                                                  const Environment& environment,
                                                  const std::filesystem::path& log_folder,
                                                  Deadline deadline);

}  // namespace inkveil::e2e
