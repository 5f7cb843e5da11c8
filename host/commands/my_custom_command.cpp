// SPDX-License-Identifier: MIT
#include "my_custom_command.h"

#include <string>

#include "shell/core/fault.h"
#include "shell/core/standard_output.h"

namespace inkveil {

// Writes one line naming the calling window's label to standard output, and turns a failed write
// into a Fault that carries the error's message.
void my_custom_command(std::shared_ptr<casement::WindowHandle> window) {
    std::string line = "Called from ";
    line.append(window->label());
    line.push_back('\n');
    if (auto written = casement::write_stdout_line(line); !written) {
        throw casement::Fault("failed printing to stdout: " + written.error().message);
    }
}

}  // namespace inkveil
