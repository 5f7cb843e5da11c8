// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace inkveil::e2e {

/// One process as /proc shows it.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    /// The kernel's short command name, such as "Xvfb".
    std::string name;
    /// The state letter: 'R', 'S', 'Z' for a zombie, and so on.
    char state = '?';
};

/// Every process on the machine that can be read now.
std::vector<ProcessInfo> list_processes();
/// The processes whose parent is `parent`; after a test's cleanup, its own pid should have none.
std::vector<ProcessInfo> children_of(pid_t parent);
/// The processes below `ancestor` in the process tree: its children, theirs, and so on.
std::vector<ProcessInfo> descendants_of(pid_t ancestor);
/// The processes in process group `group`.
std::vector<ProcessInfo> processes_in_group(pid_t group);

}  // namespace inkveil::e2e
