// SPDX-License-Identifier: MIT
#include "tests/e2e/support/process_list.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace inkveil::e2e {
namespace {

// Reads the first line of /proc/PID/stat. Any read or parse failure, as when the process ends
// between listing and reading, gives nullopt.
std::optional<ProcessInfo> read_process(const std::filesystem::path& folder) {
    std::ifstream file(folder / "stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // "pid (name) state parent group ...": the name may hold spaces and parentheses, so it
    // ends at the last closing parenthesis.
    const auto open = line.find('(');
    // Using the last ')' keeps odd names whole: "42 (a) b) S 1 42" gives the name "a) b".
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessInfo info;
    // The pid is the digits before the space ahead of '('; from_chars fails when they are not a
    // number.
    const auto parsed = std::from_chars(line.data(), line.data() + open - 1, info.pid);
    if (parsed.ec != std::errc()) return std::nullopt;
    info.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    // After ')' come state, parent pid and process group, separated by spaces that >> skips;
    // state, a char, takes one letter.
    if (!(rest >> info.state >> info.parent >> info.group)) return std::nullopt;
    return info;
}

}  // namespace

// When /proc cannot be opened, error is set and the loop runs no times, giving an empty list. Only
// all-digit folder names are processes, so "self" is skipped.
std::vector<ProcessInfo> list_processes() {
    std::vector<ProcessInfo> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto info = read_process(entry.path())) result.push_back(std::move(*info));
    }
    return result;
}

std::vector<ProcessInfo> children_of(pid_t parent) {
    std::vector<ProcessInfo> result;
    for (auto& info : list_processes())
        if (info.parent == parent) result.push_back(std::move(info));
    return result;
}

std::vector<ProcessInfo> descendants_of(pid_t ancestor) {
    // One snapshot serves every round, so all the rounds see the same tree.
    const auto everyone = list_processes();
    std::vector<ProcessInfo> result;
    // Breadth first: each round adds the children of the processes the last round found.
    std::vector<pid_t> parents{ancestor};
    while (!parents.empty()) {
        std::vector<pid_t> found;
        for (const auto& info : everyone) {
            // A process is taken when its parent was found in the previous round; with ancestor 1,
            // the first round finds 1's children and the next round finds their children.
            if (std::ranges::find(parents, info.parent) == parents.end()) continue;
            found.push_back(info.pid);
            result.push_back(info);
        }
        parents = std::move(found);
    }
    return result;
}

std::vector<ProcessInfo> processes_in_group(pid_t group) {
    std::vector<ProcessInfo> result;
    // group is the process-group field of stat, the fifth field.
    for (auto& info : list_processes())
        if (info.group == group) result.push_back(std::move(info));
    return result;
}

}  // namespace inkveil::e2e
