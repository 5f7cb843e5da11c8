// SPDX-License-Identifier: MIT
#include "greet.h"

namespace inkveil {

// Joins a fixed greeting around the caller's name, without trimming or escaping it.
std::string greet(std::string_view name) {
    std::string greeting = "Hello, ";
    greeting.append(name);
    greeting.append("! You've been greeted from the native host, written in C++!");
    return greeting;
}

}  // namespace inkveil
