// SPDX-License-Identifier: MIT
#pragma once

#include "shell/core/command_request.h"

namespace inkveil {

/// The host's entry point for page commands, called on the main thread for every command
/// that none of the shell's own routes takes. "greet" is answered before this returns;
/// "my_custom_command" moves whole into a detached task that answers later from a worker;
/// every other name is answered with "command " + name + " not found". Each request is
/// answered at most once, through its own reply part.
void command_handler(casement::CommandRequest request);

}  // namespace inkveil
