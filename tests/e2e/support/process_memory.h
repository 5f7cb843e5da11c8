// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace inkveil::e2e {

/// One process's resident and proportional set sizes, in KiB, from /proc/PID/smaps_rollup.
struct ProcessMemory {
    pid_t pid = 0;
    /// The kernel's short command name.
    std::string name;
    long rss_kb = 0;
    long pss_kb = 0;
};

/// A process and every process below it, with their sums.
struct TreeMemory {
    std::vector<ProcessMemory> processes;
    long rss_kb = 0;
    long pss_kb = 0;
};

/// The memory of `pid` now; nullopt when it cannot be read (the process has ended).
std::optional<ProcessMemory> process_memory(pid_t pid);
/// The memory of `root` and of its descendants (see `descendants_of`), the root first. A
/// process that ends while it is read is left out.
TreeMemory tree_memory(pid_t root);

}  // namespace inkveil::e2e
