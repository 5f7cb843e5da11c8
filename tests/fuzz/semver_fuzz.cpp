// SPDX-License-Identifier: MIT
// Version texts: the parser agrees with the grammar's reference expression, writes back what
// it accepted unchanged, and names the text it refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "shell/core/compiled_pattern.h"
#include "shell/core/semver.h"

namespace {

// The semver 2.0.0 grammar as its authors give it as one expression, anchored at both ends
// (\z: "$" would also match before a final line feed).
constexpr std::string_view reference =
    R"(\A(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
    R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
    R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?\z)";

// The three numbers of a text that matches the grammar fit in 64 bits.
bool numbers_fit(std::string_view text) {
    const auto core = text.substr(0, text.find_first_of("-+"));
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const auto end = std::min(core.find('.', start), core.size());
        const auto number = core.substr(start, end - start);
        constexpr std::string_view max = "18446744073709551615";
        if (number.size() > max.size() || (number.size() == max.size() && number > max)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto grammar = casement::CompiledPattern::compile(reference, 0);
    fuzz::require(grammar.has_value(), "the reference expression compiles");

    const auto text = fuzz::as_text(data, size);
    const auto version = casement::parse_version(text);
    const bool valid = grammar->matches(text) && numbers_fit(text);
    fuzz::require(version.has_value() == valid, "the parser accepts what the grammar accepts");

    if (version) {
        const auto written = casement::to_string(*version);
        fuzz::require(written == text, "an accepted version writes back unchanged");
        fuzz::require(casement::parse_version(written) == version, "it reads back the same");
    } else {
        fuzz::require(version.error().kind == casement::ErrorKind::InvalidVersion,
                      "a refusal is an invalid-version error");
        fuzz::require(
            version.error().message.starts_with("invalid version `" + std::string(text) + "`: "),
            "a refusal names the text");
    }
    return 0;
}
