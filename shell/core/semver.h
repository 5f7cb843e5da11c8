// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace casement {

/// A semantic version (semver 2.0.0): MAJOR.MINOR.PATCH, then optional pre-release
/// identifiers after "-" and build-metadata identifiers after "+".
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;
    std::vector<std::string> build;

    friend bool operator==(const Version&, const Version&) = default;
};

/// Reads `text` by the semver 2.0.0 grammar, nothing more and nothing less: no leading
/// zeros in the three numbers or in numeric pre-release identifiers, identifiers non-empty
/// and made of [0-9A-Za-z-], numbers that fit in 64 bits, no surrounding white space.
std::expected<Version, Error> parse_version(std::string_view text);

/// The version's text, e.g. "1.2.0" or "1.0.0-rc.1+build.5".
std::string to_string(const Version& version);

}  // namespace casement
