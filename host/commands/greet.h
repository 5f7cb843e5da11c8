// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace inkveil {

/// The page command "greet": "Hello, " + `name` exactly as given + "! " and a fixed closing
/// sentence saying where the greeting came from.
std::string greet(std::string_view name);

}  // namespace inkveil
