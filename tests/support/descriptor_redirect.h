// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <string>

namespace inkveil::test_support {

/// Points one of the process's descriptors (standard output or error) somewhere else until
/// `restore` or the end of its scope, for every thread of the process at once.
class DescriptorRedirect {
public:
    /// Points `descriptor` at `target`, which stays the caller's, or closes it when `target`
    /// is negative, as for a program started without that output.
    static std::expected<DescriptorRedirect, std::string> start(int descriptor, int target);

    DescriptorRedirect(DescriptorRedirect&& other) noexcept;
    DescriptorRedirect& operator=(DescriptorRedirect&&) = delete;
    DescriptorRedirect(const DescriptorRedirect&) = delete;
    DescriptorRedirect& operator=(const DescriptorRedirect&) = delete;
    ~DescriptorRedirect();

    /// Points the descriptor back where it pointed before; later calls do nothing.
    void restore();

private:
    DescriptorRedirect(int descriptor, int saved) : m_descriptor(descriptor), m_saved(saved) {}

    int m_descriptor = -1;
    int m_saved = -1;
};

}  // namespace inkveil::test_support
