// SPDX-License-Identifier: MIT
#include "command_arguments.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace casement {

namespace {

// std::to_chars never consults the locale, so a German locale cannot turn "1.5" into "1,5".
template <typename Integer>
std::string format_integer(Integer value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// The fewest significant digits that read back as the same double, written out in full
// without an exponent and without a fraction when the value is whole: 1e23 gives a one and
// 23 zeros. Fixed notation alone would print such large values with all their exact digits.
std::string format_double(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(), result.ptr);
    const auto e = text.find('e');
    if (e == std::string_view::npos) return std::string(text);  // inf or nan

    std::string_view mantissa = text.substr(0, e);
    std::string formatted;
    if (mantissa.starts_with('-')) {
        formatted = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits(mantissa.substr(0, 1));
    if (mantissa.size() > 2) digits.append(mantissa.substr(2));
    int exponent = 0;
    const auto exponent_text = text.substr(e + 1);
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);

    // Where the decimal point falls, counted in digits from the first one.
    const auto point = static_cast<std::ptrdiff_t>(exponent) + 1;
    const auto count = static_cast<std::ptrdiff_t>(digits.size());
    if (point <= 0) {
        formatted.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
    } else if (point >= count) {
        formatted.append(digits).append(static_cast<std::size_t>(point - count), '0');
    } else {
        formatted.append(digits, 0, static_cast<std::size_t>(point))
            .append(".")
            .append(digits, static_cast<std::size_t>(point));
    }
    return formatted;
}

// What a value that is not a string is, in the words of the page's error text.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + format_integer(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + format_integer(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + format_double(value.get<double>()) + "`";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::string:
        case Json::value_t::discarded:
            break;
    }
    return "unknown value";
}

}  // namespace

std::expected<std::string, ArgumentError> take_string_argument(const Json& arguments,
                                                               std::string_view command,
                                                               std::string_view key) {
    std::string prefix = "invalid args `";
    prefix.append(key).append("` for command `").append(command).append("`: ");

    const Json* value = nullptr;
    if (arguments.is_object()) {
        if (const auto found = arguments.find(key); found != arguments.end()) value = &*found;
    }
    if (value == nullptr) {
        std::string message = prefix + "command ";
        message.append(command).append(" missing required key ").append(key);
        return std::unexpected(ArgumentError{std::move(message)});
    }
    if (value->is_string()) return value->get<std::string>();
    return std::unexpected(ArgumentError{prefix + "invalid type: " + describe(*value) +
                                         ", expected a borrowed string"});
}

}  // namespace casement
