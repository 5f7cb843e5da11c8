// SPDX-License-Identifier: MIT
#include "host/start_up.h"
#include "shell/core/standard_streams.h"

int main() {
    // Before GTK, GLib or the display connection can take a free standard number.
    casement::open_closed_standard_streams();
    inkveil::start_up();
}
