// SPDX-License-Identifier: MIT
#include "my_custom_command_task.h"

#include <utility>

#include "my_custom_command.h"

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
    // Both parts leave the task first, so that a fault unwinding this run releases them
    // before the runtime reports it; the reply part then goes without a reply.
    auto reply = take(m_reply);
    const auto response = run_stage(take(m_stage));
    std::move(reply).resolve(response);
}

}  // namespace inkveil
