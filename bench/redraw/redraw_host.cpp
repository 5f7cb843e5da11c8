// SPDX-License-Identifier: MIT
// redraw_host PAGE_FOLDER: the program exactly as it is built (its configuration, window and
// shell), serving PAGE_FOLDER in place of its compiled-in pages, with one more page command:
// "bench_result" writes "redraw " and its "text" argument as a line to standard output. The
// redraw benchmark page sends its figures through it and then closes the window.
#include <cstdio>
#include <source_location>

#include "bench/redraw/folder_page_table.h"
#include "host/app_context.h"
#include "host/commands/command_handler.h"
#include "shell/core/callback_guard.h"
#include "shell/core/command_arguments.h"
#include "shell/core/fault.h"
#include "shell/core/standard_output.h"
#include "shell/gtk/application.h"

namespace {

void bench_command_handler(casement::CommandRequest request) {
    if (request.message.command != "bench_result") {
        inkveil::command_handler(std::move(request));
        return;
    }
    auto text = casement::take_string_argument(request.message.arguments, "bench_result", "text");
    if (!text) {
        std::move(request.reply).reject(std::string_view(text.error().message));
        return;
    }
    if (auto written = casement::write_stdout_line("redraw " + *text + "\n"); !written) {
        std::move(request.reply).reject(written.error().debug());
        return;
    }
    std::move(request.reply).resolve(casement::Json(nullptr));
}

[[noreturn]] void start(const char* folder) {
    auto table = inkveil::bench::load_folder_page_table(folder);
    if (!table) casement::stop_process(table.error(), std::source_location::current());
    auto context = inkveil::build_app_context();
    if (!context) {
        casement::stop_process(
            "the application context could not be built: " + context.error().debug(),
            std::source_location::current());
    }
    context->page_table = std::move(*table);
    casement::Builder builder;
    builder.set_command_handler(&bench_command_handler);
    auto app = std::move(builder).build(std::move(*context));
    if (!app) {
        casement::stop_process("error while running the application: " + app.error().debug(),
                               std::source_location::current());
    }
    std::move(*app).run([](casement::RunEvent) {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: redraw_host PAGE_FOLDER\n");
        return 2;
    }
    casement::set_current_thread_name("main");
    casement::guard_callback([&] { start(argv[1]); });
}
