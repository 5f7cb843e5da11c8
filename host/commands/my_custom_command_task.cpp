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

}  // namespace

my_custom_command_task::my_custom_command_task(casement::CommandRequest request)
    : m_reply(std::move(request.reply)), m_stage(std::move(request.message)) {}

void my_custom_command_task::operator()() {
    if (!m_reply || !m_stage) return;
    // Of the message part only the calling window goes on with the line: the name and the
    // arguments go before the line waits for its turn, so that a call waiting behind a
    // blocked output keeps its window and its reply part, and nothing of its arguments.
    auto window = take(m_stage).window;
    // The line waits for its turn on standard output without holding this worker, so that a
    // blocked output holds up one worker at most, never the calls that come after.
    casement::run_in_stdout_turn([reply = take(m_reply), window = std::move(window)]() mutable {
        // Both leave the job first, so that a fault unwinding this run releases them before it
        // is reported; the reply part then goes without a reply.
        auto answer = std::move(reply);
        my_custom_command(std::move(window));
        std::move(answer).resolve(nullptr);
    });
}

}  // namespace inkveil
