// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace inkveil::e2e {

/// The environment a child process starts with: optionally the test's own, then variables set
/// or removed on top of it. A value type; later changes to one name replace earlier ones.
class Environment {
public:
    /// The test process's environment as it is when the child starts.
    static Environment inherit() { return Environment(true); }
    /// No variables at all.
    static Environment empty() { return Environment(false); }

    /// Sets `name` to `value` in the child.
    Environment& set(std::string name, std::string value);
    /// Leaves `name` out of the child's environment, for example DISPLAY.
    Environment& unset(std::string name);

    /// The value `name` will have in the child, if any.
    std::optional<std::string> get(const std::string& name) const;
    /// The child's environment as "NAME=value" entries, sorted by name.
    std::vector<std::string> entries() const;

private:
    explicit Environment(bool inherit) : m_inherit(inherit) {}

    bool m_inherit;
    std::map<std::string, std::optional<std::string>> m_changes;
};

}  // namespace inkveil::e2e
