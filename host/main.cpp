// SPDX-License-Identifier: MIT
#include "host/start_up.h"

int main() {
    inkveil::start_up();
}
