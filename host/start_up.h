// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/core/page_table.h"
#include "shell/gtk/application.h"

namespace inkveil {

/// What a start-up changes of the program as it is built; by default nothing.
struct StartUpOptions {
    /// Pages served in place of the compiled-in ones, when set.
    std::shared_ptr<const casement::PageTable> page_table;
    /// Page commands taken by name before the program's own command handler sees them.
    std::map<std::string, casement::CommandHandler, std::less<>> extra_commands;
};

/// The program's start, on the main thread; returns only through the process's end. Names
/// the thread "main" in fault reports, lets a write to a closed standard output fail instead
/// of ending the process, builds the configuration and the application with the program's
/// command handler, and runs the event loop until the last window is gone. A start-up that
/// fails ends the process with the fault report and exit code 101.
[[noreturn]] void start_up(StartUpOptions options = {});

}  // namespace inkveil
