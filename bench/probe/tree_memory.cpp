// SPDX-License-Identifier: MIT
#include "tree_memory.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace inkveil::bench {

namespace {

// Gives nothing when the file cannot be opened, for example when the process has already ended.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The parent's pid from a /proc/PID/stat line; the name in parentheses may hold spaces and
/// parentheses, so the fields are counted from the last ')'.
std::optional<pid_t> parent_of(const std::string& stat) {
    // For "12 (a) b) S 1 …", the last ')' is the real end of the name, and " S 1 …" gives state S
    // and parent 1.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(fields >> state >> parent)) return std::nullopt;
    return parent;
}

// The search looks for "\nName:", so "Pss" does not match "SwapPss:". The + 2 skips the newline
// and the colon: "\nRss:  1024 kB" reads 1024. A missing field gives 0.
long field_kb(const std::string& rollup, std::string_view name) {
    const auto at = rollup.find("\n" + std::string(name) + ":");
    if (at == std::string::npos) return 0;
    std::istringstream value(rollup.substr(at + name.size() + 2));
    long kb = 0;
    value >> kb;
    return kb;
}

}  // namespace

TreeMemory read_tree_memory(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    // The first pass maps each parent to its children from every numeric /proc entry; from_chars
    // skips names such as "self".
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc{} || end != name.data() + name.size()) continue;
        const auto stat = read_file(entry.path() / "stat");
        if (!stat) continue;
        if (const auto parent = parent_of(*stat)) children.emplace(*parent, pid);
    }

    TreeMemory tree;
    // A depth-first walk with an explicit stack, starting at `root`.
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(pid);
        // Children are queued before this process is read, so the descendants of a process that
        // has just ended are still counted.
        for (auto child = first; child != last; ++child) pending.push_back(child->second);

        const std::filesystem::path folder = "/proc/" + std::to_string(pid);
        // The rollup's first line is an address range, not a field: a leading line end lets
        // every field be found the same way.
        const auto rollup = read_file(folder / "smaps_rollup");
        // A process whose rollup cannot be read is left out of both the list and the totals.
        if (!rollup) continue;
        ProcessMemory process;
        process.pid = pid;
        process.name = read_file(folder / "comm").value_or("");
        // comm ends with a newline.
        if (!process.name.empty() && process.name.back() == '\n') process.name.pop_back();
        process.rss_kb = field_kb("\n" + *rollup, "Rss");
        process.pss_kb = field_kb("\n" + *rollup, "Pss");
        // The RSS total counts pages shared between processes once per process; PSS splits them,
        // so its sum does not count them twice.
        tree.rss_kb += process.rss_kb;
        tree.pss_kb += process.pss_kb;
        tree.processes.push_back(std::move(process));
    }
    return tree;
}

}  // namespace inkveil::bench
