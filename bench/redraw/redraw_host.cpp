// SPDX-License-Identifier: MIT
// redraw_host PAGE_FOLDER: the program's own start-up (its configuration, window and shell),
// serving PAGE_FOLDER in place of its compiled-in pages, with one more page command:
// "bench_result" writes "redraw " and its "text" argument as a line to standard output. The
// redraw benchmark page sends its figures through it and then closes the window.
#include <cstdio>

#include "bench/redraw/folder_page_table.h"
#include "host/start_up.h"
#include "shell/core/command_arguments.h"
#include "shell/core/standard_output.h"

namespace {

void bench_result(casement::CommandRequest request) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: redraw_host PAGE_FOLDER\n");
        return 2;
    }
    auto table = inkveil::bench::load_folder_page_table(argv[1]);
    if (!table) {
        std::fprintf(stderr, "redraw_host: %s\n", table.error().c_str());
        return 1;
    }
    inkveil::start_up(
        {.page_table = std::move(*table), .extra_commands = {{"bench_result", &bench_result}}});
}
