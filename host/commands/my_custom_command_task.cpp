// SPDX-License-Identifier: MIT
#include "my_custom_command_task.h"

#include <utility>

#include "my_custom_command.h"
#include "shell/core/standard_output.h"

namespace inkveil {

namespace {

template <typename Part>
Part take(std::optional<Part>& slot) {
    Part part = std::move(*slot);
    slot.reset();
    return part;
}

// The command stage: the command gets a handle of its own, and the message part is gone
// when this returns, on success and when a fault unwinds it alike.
casement::Json run_stage(casement::MessagePart message) {
    my_custom_command(message.window);
    return nullptr;
}

}  // namespace

my_custom_command_task::my_custom_command_task(casement::CommandRequest request)
    : m_reply(std::move(request.reply)), m_stage(std::move(request.message)) {}

void my_custom_command_task::operator()() {
    if (!m_reply || !m_stage) return;
    // The line waits for its turn on standard output without holding this worker, so that a
    // blocked output holds up one worker at most, never the calls that come after.
    casement::run_in_stdout_turn([reply = take(m_reply), message = take(m_stage)]() mutable {
        // Both parts leave the job first, so that a fault unwinding this run releases them
        // before it is reported; the reply part then goes without a reply.
        auto answer = std::move(reply);
        const auto response = run_stage(std::move(message));
        std::move(answer).resolve(response);
    });
}

}  // namespace inkveil
