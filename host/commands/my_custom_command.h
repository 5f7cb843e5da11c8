// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "shell/core/window_handle.h"

namespace inkveil {

/// The page command "my_custom_command": writes "Called from " + the label of `window` + a
/// line feed to standard output as one whole line, then lets go of `window`. Without any
/// standard output the line is dropped and the command still succeeds. Throws
/// `casement::Fault` ("failed printing to stdout: " + the system's description) when the
/// write fails.
void my_custom_command(std::shared_ptr<casement::WindowHandle> window);

}  // namespace inkveil
