// SPDX-License-Identifier: MIT
// Any JSON value as the arguments of "greet", through the host's command handler: exactly
// one reply, the greeting for a text "name" and otherwise the argument error, whose number
// descriptions read back as the number that was sent.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/commands/command_handler.h"
#include "host/commands/greet.h"
#include "recording_window.h"
#include "shell/core/command_arguments.h"

namespace {

using namespace casement;

// Two distinct callback ids, so that decode_reply can tell from the script alone whether the
// greeting or the error callback was called.
constexpr CallbackId success_id = 41;
constexpr CallbackId error_id = 42;
// Every argument error message starts with this prefix; what follows is either `missing` exactly
// or `type_start`, a description of the value sent, and `type_end`.
constexpr std::string_view prefix = "invalid args `name` for command `greet`: ";
constexpr std::string_view missing = "command greet missing required key name";
constexpr std::string_view type_start = "invalid type: ";
constexpr std::string_view type_end = ", expected a borrowed string";

// True only when from_chars consumes all of `digits` and the number read equals `value`. Trailing
// text, an empty string or an out-of-range number fails. For example, "12" reads back as 12, but
// "12.0" does not read back as an integer 12, because parsing stops at the ".".
template <typename Number>
bool reads_back(std::string_view digits, Number value) {
    Number read{};
    const auto end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, read);
    return error == std::errc() && ptr == end && read == value;
}

// The description in an error about `value`, which is not a string.
void check_description(std::string_view description, const Json& value) {
    // Splits a description of the form `word`, then a backtick, the text, and a closing backtick,
    // and returns the inner text. For example, "integer `-5`" with the word "integer " gives "-5".
    // The size check stops a single backtick from counting as both the opening and the closing
    // one.
    const auto quoted = [&](std::string_view word) -> std::optional<std::string_view> {
        if (!description.starts_with(word) || !description.ends_with('`') ||
            description.size() < word.size() + 2 || description[word.size()] != '`') {
            return std::nullopt;
        }
        return description.substr(word.size() + 1, description.size() - word.size() - 2);
    };
    // Each JSON type that parsed text can produce has one expected description form; numbers are
    // checked by reading their digits back rather than by comparing text.
    switch (value.type()) {
        case Json::value_t::null:
            fuzz::require(description == "null", "null is described as null");
            break;
        case Json::value_t::boolean:
            fuzz::require(description == (value.get<bool>() ? "boolean `true`" : "boolean `false`"),
                          "a boolean is named");
            break;
        case Json::value_t::number_integer: {
            const auto digits = quoted("integer ");
            fuzz::require(digits && reads_back(*digits, value.get<std::int64_t>()),
                          "an integer is written as itself");
            break;
        }
        case Json::value_t::number_unsigned: {
            const auto digits = quoted("integer ");
            fuzz::require(digits && reads_back(*digits, value.get<std::uint64_t>()),
                          "an integer is written as itself");
            break;
        }
        case Json::value_t::number_float: {
            const auto digits = quoted("floating point ");
            fuzz::require(digits.has_value(), "a double is described as floating point");
            const double number = value.get<double>();
            // No digits can read back as a non-finite double, so for one only the "floating point
            // " form is checked.
            if (!std::isfinite(number)) break;
            fuzz::require(digits->find_first_of("eE") == std::string_view::npos,
                          "a double is never written with an exponent");
            fuzz::require(reads_back(*digits, number), "a double reads back as itself");
            // A whole double is written without a fraction and any other double with one: 3.0 must
            // appear as "3", and 2.5 must contain a ".".
            fuzz::require(
                (digits->find('.') == std::string_view::npos) == (number == std::trunc(number)),
                "only a whole double has no fraction");
            break;
        }
        case Json::value_t::array:
            fuzz::require(description == "sequence", "an array is a sequence");
            break;
        case Json::value_t::object:
            fuzz::require(description == "map", "an object is a map");
            break;
        // A string name is accepted rather than refused, so a refusal about a string cannot reach
        // here; binary and discarded values do not come out of the parse that
        // LLVMFuzzerTestOneInput keeps.
        case Json::value_t::string:
        case Json::value_t::binary:
        case Json::value_t::discarded:
            fuzz::require(false, "parsed text holds no such value here");
    }
}

// Runs the handler against a fresh recording window and checks that exactly one reply script was
// recorded before the call returned. A handle count of one means only this function's pointer
// still owns the window. The script is then decoded into the callback it calls and the value it
// passes.
DecodedReply answer(const Json& arguments) {
    const auto window = std::make_shared<RecordingWindow>("main");
    inkveil::command_handler(make_request(window, "greet", arguments, success_id, error_id));
    const auto scripts = window->scripts();
    fuzz::require(scripts.size() == 1, "greet is answered once, before the handler returns");
    fuzz::require(fuzz::is_script_safe(scripts.front()), "the reply script is printable ASCII");
    fuzz::require(window->handle_count() == 1, "nothing keeps a handle to the window");
    auto reply = decode_reply(scripts.front(), {success_id, error_id});
    fuzz::require(reply.has_value(), "the script calls one of the two callbacks");
    return *reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Parsing without a callback and without exceptions turns invalid text into a discarded value
    // instead of throwing, and such inputs are skipped.
    const auto arguments = Json::parse(fuzz::as_text(data, size), nullptr, false);
    if (arguments.is_discarded()) return 0;

    // The argument helper serves as the oracle here: whether it yields a name decides whether the
    // handler's reply must be the greeting or the error.
    const auto name = take_string_argument(arguments, "greet", "name");
    const auto reply = answer(arguments);
    if (name) {
        fuzz::require(arguments.is_object() && arguments.at("name").is_string() &&
                          *name == arguments.at("name").get<std::string>(),
                      "a text name is taken unchanged");
        fuzz::require(reply.callback == success_id && reply.value == Json(inkveil::greet(*name)),
                      "a text name is greeted");
    } else {
        // The reply must carry the same message the helper produced, so the following checks on
        // `message` also hold for what the page receives.
        const auto& message = name.error().message;
        fuzz::require(reply.callback == error_id && reply.value == Json(message),
                      "an argument error goes to the error callback");
        fuzz::require(message.starts_with(prefix), "an argument error names key and command");
        const auto detail = std::string_view(message).substr(prefix.size());
        // A non-object counts as having no "name" key, which gives the `missing` text.
        const auto found = arguments.is_object() ? arguments.find("name") : arguments.end();
        if (!arguments.is_object() || found == arguments.end()) {
            fuzz::require(detail == missing, "a missing name is reported missing");
        } else {
            fuzz::require(detail.starts_with(type_start) && detail.ends_with(type_end),
                          "a name of another type is reported as such");
            // The text between `type_start` and `type_end` is the description of the value sent,
            // checked against its JSON type.
            check_description(detail.substr(type_start.size(),
                                            detail.size() - type_start.size() - type_end.size()),
                              *found);
        }
    }

    // Further keys change nothing.
    if (arguments.is_object()) {
        // These added keys differ from "name" only by case or by a trailing blank, so an identical
        // reply shows that the key is matched exactly.
        auto more = arguments;
        more["Name"] = 1;
        more["name "] = "x";
        const auto again = answer(more);
        fuzz::require(again.callback == reply.callback && again.value == reply.value,
                      "keys other than \"name\" are ignored");
    }
    return 0;
}
