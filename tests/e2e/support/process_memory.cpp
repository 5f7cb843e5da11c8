// SPDX-License-Identifier: MIT
#include "tests/e2e/support/process_memory.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/e2e/support/process_list.h"

namespace inkveil::e2e {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// A field such as "Rss:   1234 kB" of smaps_rollup, whose lines after the first (an address
/// range) each hold one; `rollup` starts with a line end so that every field is found alike.
long field_kb(const std::string& rollup, std::string_view name) {
    const auto at = rollup.find("\n" + std::string(name) + ":");
    if (at == std::string::npos) return 0;
    std::istringstream value(rollup.substr(at + name.size() + 2));
    long kb = 0;
    value >> kb;
    return kb;
}

}  // namespace

std::optional<ProcessMemory> process_memory(pid_t pid) {
    const std::filesystem::path folder = "/proc/" + std::to_string(pid);
    const auto rollup = read_file(folder / "smaps_rollup");
    if (!rollup || rollup->empty()) return std::nullopt;
    ProcessMemory memory;
    memory.pid = pid;
    memory.name = read_file(folder / "comm").value_or("");
    if (!memory.name.empty() && memory.name.back() == '\n') memory.name.pop_back();
    memory.rss_kb = field_kb("\n" + *rollup, "Rss");
    memory.pss_kb = field_kb("\n" + *rollup, "Pss");
    return memory;
}

TreeMemory tree_memory(pid_t root) {
    TreeMemory tree;
    const auto add = [&](pid_t pid) {
        auto memory = process_memory(pid);
        if (!memory) return;
        tree.rss_kb += memory->rss_kb;
        tree.pss_kb += memory->pss_kb;
        tree.processes.push_back(std::move(*memory));
    };
    add(root);
    for (const auto& process : descendants_of(root)) add(process.pid);
    return tree;
}

}  // namespace inkveil::e2e
