// SPDX-License-Identifier: MIT
// Shortcut texts, with a key resolver that knows most names: the parser asks it at most once,
// only ever with a bare key name, and blanks around the "+" signs change nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fuzz_check.h"
#include "shell/core/accelerator.h"

namespace {

struct Outcome {
    std::expected<casement::Accelerator, casement::Error> result;
    int lookups = 0;
    std::uint32_t last_keysym = 0;
};

// A stand-in for the windowing system: one name in eight is unknown, every other one gets a
// keysym of its own.
std::uint32_t fake_keysym(const std::string& name) {
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string>{}(name));
    return hash % 8 == 0 ? 0 : (hash | 1);
}

Outcome parse(std::string_view text) {
    Outcome outcome{std::unexpected(casement::Error{}), 0, 0};
    outcome.result = casement::parse_accelerator(text, [&](const std::string& name) {
        ++outcome.lookups;
        fuzz::require(!name.empty(), "the resolver is never asked for an empty name");
        fuzz::require(name.find('+') == std::string::npos, "a key name never holds a \"+\"");
        fuzz::require(name.front() != ' ' && name.front() != '\t' && name.back() != ' ' &&
                          name.back() != '\t',
                      "a key name comes without the blanks around it");
        outcome.last_keysym = fake_keysym(name);
        return outcome.last_keysym;
    });
    return outcome;
}

std::string widened(std::string_view text) {
    std::string wide;
    for (const char c : text) {
        if (c == '+') {
            wide += " \t+ ";
        } else {
            wide += c;
        }
    }
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto outcome = parse(text);
    fuzz::require(outcome.lookups <= 1, "the key is resolved at most once");
    if (outcome.result) {
        fuzz::require(outcome.lookups == 1, "an accepted shortcut resolved its key");
        fuzz::require(outcome.result->keysym == outcome.last_keysym && outcome.last_keysym != 0,
                      "the keysym is the resolver's");
        fuzz::require((outcome.result->modifiers.bits() & ~0x0Fu) == 0,
                      "only the four modifiers are set");
    } else {
        fuzz::require(outcome.result.error().kind == casement::ErrorKind::Shortcut,
                      "a refusal is a shortcut error");
        fuzz::require(!outcome.result.error().message.empty(), "a refusal says why");
    }

    const auto wide = parse(widened(text));
    fuzz::require(wide.result.has_value() == outcome.result.has_value(),
                  "blanks around \"+\" do not change whether a shortcut parses");
    if (wide.result) fuzz::require(*wide.result == *outcome.result, "nor what it means");
    return 0;
}
