// SPDX-License-Identifier: MIT
#include "semver.h"

#include <algorithm>
#include <limits>

namespace casement {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for the empty text, so a caller that needs at least one digit checks emptiness first.
bool all_digits(std::string_view text) {
    return std::ranges::all_of(text, is_digit);
}

// Checks run in order: empty, non-digit, leading zero ("0" passes, "01" does not), then overflow;
// the first failure names `what`.
std::expected<std::uint64_t, std::string> parse_number(std::string_view text,
                                                       std::string_view what) {
    if (text.empty()) return std::unexpected(std::string(what) + " number is empty");
    if (!all_digits(text)) {
        return std::unexpected(std::string(what) + " number `" + std::string(text) +
                               "` holds a character other than a digit");
    }
    if (text.size() > 1 && text.front() == '0') {
        return std::unexpected(std::string(what) + " number `" + std::string(text) +
                               "` has a leading zero");
    }
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value*10+digit fits exactly when value <= (max-digit)/10. With max 18446744073709551615
        // and last digit 5 the bound is 1844674407370955161 and the result is max itself; with
        // digit 6 the bound drops to 1844674407370955160 and the same prefix is refused.
        if (value > (max - digit) / 10) {
            return std::unexpected(std::string(what) + " number `" + std::string(text) +
                                   "` is too large");
        }
        value = value * 10 + digit;
    }
    return value;
}

// Always at least one part: the empty text gives one empty part, and leading, trailing or doubled
// dots give empty parts, which callers refuse. At the last part `dot` is npos, so the substring
// runs to the end.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Pre-release identifiers that are all digits are numeric and may not start with "0";
// build identifiers have no such rule.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                       bool pre_release) {
    const std::string_view what = pre_release ? "pre-release" : "build metadata";
    std::vector<std::string> identifiers;
    for (const auto part : split_dots(text)) {
        if (part.empty()) return std::unexpected(std::string(what) + " has an empty identifier");
        if (!std::ranges::all_of(part, is_identifier_char)) {
            return std::unexpected(std::string(what) + " identifier `" + std::string(part) +
                                   "` holds a character other than [0-9A-Za-z-]");
        }
        // Only all-digit identifiers are numeric, so "01" is refused but "01a" is not.
        if (pre_release && part.size() > 1 && part.front() == '0' && all_digits(part)) {
            return std::unexpected(std::string(what) + " identifier `" + std::string(part) +
                                   "` has a leading zero");
        }
        identifiers.emplace_back(part);
    }
    return identifiers;
}

std::string join_dots(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += '.';
        text += part;
    }
    return text;
}

std::expected<Version, std::string> parse(std::string_view text) {
    Version version;
    auto rest = text;
    // The build part is cut off first, at the first "+", because its identifiers may hold "-" as
    // in "1.0.0+b-1", which would otherwise start a pre-release part; a second "+" fails the
    // identifier check.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), false);
        if (!build) return std::unexpected(build.error());
        version.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    // The core holds digits and dots only, so the first "-" starts the pre-release part.
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(rest.substr(dash + 1), true);
        if (!pre) return std::unexpected(pre.error());
        version.pre = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    const auto core = split_dots(rest);
    // "1.2" has 2 parts and the empty text 1, so both are refused here.
    if (core.size() != 3) {
        return std::unexpected("expected three numbers separated by \".\", found " +
                               std::to_string(core.size()) + " parts");
    }
    // Parallel tables, so the loop fills major, minor and patch with matching error names.
    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    constexpr std::string_view names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto number = parse_number(core[i], names[i]);
        if (!number) return std::unexpected(number.error());
        *fields[i] = *number;
    }
    return version;
}

}  // namespace

std::expected<Version, Error> parse_version(std::string_view text) {
    auto version = parse(text);
    if (!version) {
        // The inner message is prefixed with the whole input text.
        return std::unexpected(
            Error{ErrorKind::InvalidVersion,
                  "invalid version `" + std::string(text) + "`: " + version.error()});
    }
    return std::move(*version);
}

std::string to_string(const Version& version) {
    auto text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                std::to_string(version.patch);
    // Empty lists are left out, so a text that parsed prints back unchanged.
    if (!version.pre.empty()) text += "-" + join_dots(version.pre);
    if (!version.build.empty()) text += "+" + join_dots(version.build);
    return text;
}

}  // namespace casement
