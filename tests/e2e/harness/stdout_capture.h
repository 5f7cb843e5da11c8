// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <string>

namespace inkveil::e2e {

/// Points the process's standard output (descriptor 1) at an unlinked temporary file until
/// `finish`, so that what any thread writes with write(2) meanwhile can be read back byte for
/// byte. Nothing else should print to standard output while a capture runs: GoogleTest's own
/// messages would land in it, so assert only after `finish`.
class StdoutCapture {
public:
    static std::expected<StdoutCapture, std::string> start();

    StdoutCapture(StdoutCapture&& other) noexcept;
    StdoutCapture& operator=(StdoutCapture&&) = delete;
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    /// Restores standard output if `finish` has not.
    ~StdoutCapture();

    /// Restores standard output and returns every byte written to it since `start`.
    std::string finish();

private:
    StdoutCapture(int saved, int file) : m_saved(saved), m_file(file) {}
    void restore();

    int m_saved = -1;
    int m_file = -1;
};

}  // namespace inkveil::e2e
