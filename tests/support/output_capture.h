// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "tests/support/descriptor_redirect.h"

namespace inkveil::test_support {

/// Points one of the process's output descriptors (standard output or error) at an unlinked
/// temporary file until `finish`, so that what any thread writes to it with write(2)
/// meanwhile can be read back byte for byte. Nothing else should print there while a capture
/// runs: GoogleTest's own messages would land in a capture of standard output, so assert
/// only after `finish`.
class OutputCapture {
public:
    static std::expected<OutputCapture, std::string> start(int descriptor);

    OutputCapture(OutputCapture&& other) noexcept;
    OutputCapture& operator=(OutputCapture&&) = delete;
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    /// Restores the descriptor if `finish` has not.
    ~OutputCapture();

    /// Every byte written so far, while the capture goes on.
    std::string contents() const;
    /// Restores the descriptor and returns every byte written to it since `start`.
    std::string finish();

private:
    OutputCapture(int file, DescriptorRedirect redirect)
        : m_file(file), m_redirect(std::move(redirect)) {}

    int m_file = -1;
    std::optional<DescriptorRedirect> m_redirect;
};

}  // namespace inkveil::test_support
