// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace inkveil::bench {

/// One process's resident and proportional set sizes, in KiB, from /proc/PID/smaps_rollup.
struct ProcessMemory {
    pid_t pid = 0;
    std::string name;
    long rss_kb = 0;
    long pss_kb = 0;
};

/// A process and all its descendants.
struct TreeMemory {
    std::vector<ProcessMemory> processes;
    long rss_kb = 0;
    long pss_kb = 0;
};

/// The memory of `root` and of every process below it, found through the parent links in
/// /proc/*/stat. A process that ends while it is read is left out.
TreeMemory read_tree_memory(pid_t root);

}  // namespace inkveil::bench
