// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace inkveil::e2e {

/// What one look at the reading end of a pipe found.
struct HeldBytes {
    std::string bytes;
    /// Every writing end is gone and nothing was left: the pipe gives nothing more.
    bool closed = false;
};

/// Reads what the pipe behind the non-blocking descriptor `fd` holds now, without waiting
/// for more: a writer that never stops cannot keep the read going.
HeldBytes read_held(int fd);

}  // namespace inkveil::e2e
