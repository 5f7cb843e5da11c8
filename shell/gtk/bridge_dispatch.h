// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace casement {

struct ShellState;

/// Routes one text that the page of window `label` posted on the bridge's channel, and acts
/// on the outcome: a console report, a refusal, a module call run as a task, or a command for
/// the program's handler. On the main thread.
void dispatch_page_message(ShellState& state, const std::string& label, std::string text,
                           std::string page_url);

}  // namespace casement
