// SPDX-License-Identifier: MIT
#include "command_handler.h"

#include <string>
#include <string_view>

#include "greet.h"
#include "my_custom_command_task.h"
#include "shell/core/command_arguments.h"
#include "shell/core/task_runtime.h"

namespace inkveil {

namespace {

// Routes page commands by exact name. "greet" is answered before returning, using its "name"
// argument. "my_custom_command" goes to a detached task on the task runtime. Any other name is
// rejected with a not-found text.
void answer_greet(casement::CommandRequest request) {
    auto name = casement::take_string_argument(request.message.arguments, "greet", "name");
    // When the argument cannot be taken, the request is rejected with the helper's message and
    // greet is never called.
    if (!name) {
        std::move(request.reply).reject(std::string_view(name.error().message));
        return;
    }
    std::move(request.reply).resolve(casement::Json(greet(*name)));
}

}  // namespace

void command_handler(casement::CommandRequest request) {
    // Exact byte comparison of the whole name: no trimming, case folding or prefixes.
    const std::string_view name = request.message.command;
    if (name == "greet") {
        answer_greet(std::move(request));
        return;
    }
    if (name == "my_custom_command") {
        casement::task_runtime().spawn(my_custom_command_task(std::move(request))).detach();
        return;
    }
    const std::string text = "command " + request.message.command + " not found";
    std::move(request.reply).reject(std::string_view(text));
}

}  // namespace inkveil
