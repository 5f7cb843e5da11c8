// SPDX-License-Identifier: MIT
#include "tests/e2e/support/environment.h"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace inkveil::e2e {

// A later set or unset of the same name replaces the earlier change, so the last call wins.
Environment& Environment::set(std::string name, std::string value) {
    m_changes.insert_or_assign(std::move(name), std::move(value));
    return *this;
}

Environment& Environment::unset(std::string name) {
    // A stored nullopt records a removal, which hides any inherited value.
    m_changes.insert_or_assign(std::move(name), std::nullopt);
    return *this;
}

// A recorded change wins over the process environment, which is read only when inheriting.
std::optional<std::string> Environment::get(const std::string& name) const {
    if (const auto change = m_changes.find(name); change != m_changes.end()) return change->second;
    if (!m_inherit) return std::nullopt;
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::string> Environment::entries() const {
    std::map<std::string, std::string> merged;
    if (m_inherit) {
        // Inherited entries go in first so that changes can override or erase them.
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            const auto equals = text.find('=');
            if (equals == std::string_view::npos) continue;
            // If a name appears twice, emplace keeps its first occurrence.
            merged.emplace(std::string(text.substr(0, equals)),
                           std::string(text.substr(equals + 1)));
        }
    }
    // Example: inherited PATH=/bin and HOME=/h, then set("PATH","/x") and unset("HOME"), yields
    // only PATH=/x.
    for (const auto& [name, value] : m_changes) {
        if (value)
            merged.insert_or_assign(name, *value);
        else
            merged.erase(name);
    }
    std::vector<std::string> result;
    result.reserve(merged.size());
    // The merged map yields the entries sorted by name.
    for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
    return result;
}

}  // namespace inkveil::e2e
