// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "shell/core/command_request.h"

namespace inkveil {

/// The run of one "my_custom_command" request on a worker of the task runtime. Holds the
/// request's reply part and its command stage (the message part) until it runs. Running it
/// keeps the calling window of the message part, releases the rest (name and arguments) and
/// hands the window and the reply part to standard output's turns (`run_in_stdout_turn`): in
/// its turn the line is written, the window let go and then the page answered with null, so
/// the line is out before the reply leaves. When the write faults, the fault leaves the turn
/// with both already released and no reply made. Runs at most once; dropping it unrun
/// releases the request without writing or replying.
class my_custom_command_task {
public:
    explicit my_custom_command_task(casement::CommandRequest request);
    my_custom_command_task(my_custom_command_task&&) noexcept = default;
    my_custom_command_task& operator=(my_custom_command_task&&) noexcept = default;
    my_custom_command_task(const my_custom_command_task&) = delete;
    my_custom_command_task& operator=(const my_custom_command_task&) = delete;
    ~my_custom_command_task() = default;

    void operator()();

private:
    std::optional<casement::ReplyPart> m_reply;
    std::optional<casement::MessagePart> m_stage;
};

}  // namespace inkveil
