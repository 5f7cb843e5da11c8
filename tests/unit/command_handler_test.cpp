// SPDX-License-Identifier: MIT
#include "host/commands/command_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "recording_window.h"

using namespace casement;
using inkveil::command_handler;

namespace {

// Two distinct ids let `decode_reply` tell which callback a reply calls.
constexpr CallbackId success_id = 41;
constexpr CallbackId error_id = 42;
const std::string closing = "! You've been greeted from the native host, written in C++!";

std::string greeting(const std::string& name) {
    return "Hello, " + name + closing;
}

std::string bad_name(const std::string& detail) {
    return "invalid args `name` for command `greet`: " + detail;
}

std::string bad_type(const std::string& description) {
    return bad_name("invalid type: " + description + ", expected a borrowed string");
}

// Arguments without a `name` key, including those that are not objects, all give this one text.
const std::string missing_name = bad_name("command greet missing required key name");

struct Case {
    std::string command;
    std::string arguments;  // JSON text, decoded as the shell decodes a message
    CallbackId callback;    // which of the two callbacks the reply calls
    std::string value;      // the text it receives
};

const Case cases[] = {
    // Greetings: the name goes in exactly as received, further keys are ignored.
    {"greet", R"({"name": "Ada"})", success_id, greeting("Ada")},
    {"greet", R"({"name": ""})", success_id, greeting("")},
    {"greet", R"({"name": "Ada", "Name": 1, "cmd2": null, "window": 3})", success_id,
     greeting("Ada")},
    {"greet", R"({"name": "say \"hi\" \\ back\nslash"})", success_id,
     greeting("say \"hi\" \\ back\nslash")},
    {"greet", R"({"name": "Zo\u00eb \u65e5\u672c \ud83c\udfa8"})", success_id,
     greeting("Zo\u00eb \u65e5\u672c \U0001F3A8")},
    {"greet", R"({"name": "<b onclick='x()'>\u2028</script>"})", success_id,
     greeting("<b onclick='x()'>\u2028</script>")},
    {"greet", R"({"name": ")" + std::string(100'000, 'n') + R"("})", success_id,
     greeting(std::string(100'000, 'n'))},

    // Missing names, including arguments that are no object at all.
    {"greet", R"({})", error_id, missing_name},
    {"greet", R"({"Name": "Ada"})", error_id, missing_name},
    {"greet", R"({"name ": "Ada"})", error_id, missing_name},
    {"greet", R"(["name", "Ada"])", error_id, missing_name},
    {"greet", R"("Ada")", error_id, missing_name},
    {"greet", "null", error_id, missing_name},

    // Names that are not strings.
    {"greet", R"({"name": null})", error_id,
     bad_name("invalid type: null, expected a borrowed string")},
    {"greet", R"({"name": true})", error_id, bad_type("boolean `true`")},
    {"greet", R"({"name": false})", error_id, bad_type("boolean `false`")},
    {"greet", R"({"name": 5})", error_id, bad_type("integer `5`")},
    {"greet", R"({"name": -5})", error_id, bad_type("integer `-5`")},
    {"greet", R"({"name": 0})", error_id, bad_type("integer `0`")},
    {"greet", R"({"name": 18446744073709551615})", error_id,
     bad_type("integer `18446744073709551615`")},
    {"greet", R"({"name": -9223372036854775808})", error_id,
     bad_type("integer `-9223372036854775808`")},
    {"greet", R"({"name": 2.0})", error_id, bad_type("floating point `2`")},
    {"greet", R"({"name": 1.5})", error_id, bad_type("floating point `1.5`")},
    {"greet", R"({"name": 0.1})", error_id, bad_type("floating point `0.1`")},
    {"greet", R"({"name": -0.0})", error_id, bad_type("floating point `-0`")},
    {"greet", R"({"name": 1e2})", error_id, bad_type("floating point `100`")},
    {"greet", R"({"name": 1e21})", error_id, bad_type("floating point `1000000000000000000000`")},
    {"greet", R"({"name": 1.5e-7})", error_id, bad_type("floating point `0.00000015`")},
    {"greet", R"({"name": -2.5e-3})", error_id, bad_type("floating point `-0.0025`")},
    // Large doubles give their shortest digits, then zeros, not their exact binary value.
    {"greet", R"({"name": 1e23})", error_id, bad_type("floating point `100000000000000000000000`")},
    {"greet", R"({"name": 1.7976931348623157e308})", error_id,
     bad_type("floating point `17976931348623157" + std::string(292, '0') + "`")},
    {"greet", R"({"name": 5e-324})", error_id,
     bad_type("floating point `0." + std::string(323, '0') + "5`")},
    // Past the largest unsigned integer a number is read as a double.
    {"greet", R"({"name": 18446744073709551616})", error_id,
     bad_type("floating point `18446744073709552000`")},
    {"greet", R"({"name": []})", error_id, bad_type("sequence")},
    {"greet", R"({"name": ["Ada"]})", error_id, bad_type("sequence")},
    {"greet", R"({"name": {}})", error_id, bad_type("map")},
    {"greet", R"({"name": {"name": "Ada"}})", error_id, bad_type("map")},

    // Names the host does not know: exact bytes only, and their arguments are not read.
    {"Greet", R"({"name": "Ada"})", error_id, "command Greet not found"},
    {"GREET", R"({"name": "Ada"})", error_id, "command GREET not found"},
    {"greet ", R"({"name": "Ada"})", error_id, "command greet  not found"},
    {" greet", R"({"name": "Ada"})", error_id, "command  greet not found"},
    {"gree", R"({"name": "Ada"})", error_id, "command gree not found"},
    {"greets", R"({"name": "Ada"})", error_id, "command greets not found"},
    {std::string("greet\0", 6), R"({"name": "Ada"})", error_id,
     std::string("command greet\0 not found", 24)},
    {"", R"({})", error_id, "command  not found"},
    {"my_custom_comman", R"({})", error_id, "command my_custom_comman not found"},
    {"my_custom_commands", R"({})", error_id, "command my_custom_commands not found"},
    {"My_custom_command", R"({})", error_id, "command My_custom_command not found"},
    {"gr\u00ebet \"<x>\"\n", R"(5)", error_id, "command gr\u00ebet \"<x>\"\n not found"},
};

}  // namespace

// Each of these requests is answered before the handler returns, on the calling thread, by
// exactly one script that calls exactly one of its callbacks.
TEST(CommandHandler, AnswersEachRequestOnceBeforeReturning) {
    // Each case gets a new RecordingWindow, so its scripts and handle count belong to that one
    // request alone.
    for (const auto& c : cases) {
        // Arguments are cut to 80 characters so that the 100,000-character name does not flood the
        // trace.
        SCOPED_TRACE("command \"" + c.command + "\" arguments " + c.arguments.substr(0, 80));
        const auto window = std::make_shared<RecordingWindow>();
        command_handler(
            make_request(window, c.command, Json::parse(c.arguments), success_id, error_id));

        const auto scripts = window->scripts();
        ASSERT_EQ(scripts.size(), 1u);
        // The reply must be evaluated on the thread that called the handler, not handed off to
        // another thread.
        EXPECT_EQ(window->threads().front(), std::this_thread::get_id());
        // `decode_reply` is given both ids and reports which one the script calls and with what
        // value. It fails on a script that calls neither, or that calls both.
        const auto reply = decode_reply(scripts.front(), {success_id, error_id});
        ASSERT_TRUE(reply) << scripts.front();
        EXPECT_EQ(reply->callback, c.callback);
        // Every reply value in the cases is a string, including errors, so anything else is a
        // failure.
        ASSERT_TRUE(reply->value.is_string()) << reply->value.dump();
        EXPECT_EQ(reply->value.get<std::string>(), c.value);
        // Nothing of the request is kept: only the test's own handle is left.
        EXPECT_EQ(window->handle_count(), 1);
    }
}

// One window serves three requests with different ids. Each reply must use only its own ids, so
// nothing from an earlier call leaks into a later one.
TEST(CommandHandler, TheHandlerCanBeCalledAgainAndKeepsNothingBetweenCalls) {
    const auto window = std::make_shared<RecordingWindow>();
    command_handler(make_request(window, "greet", Json{{"name", 1}}, 1, 2));
    command_handler(make_request(window, "greet", Json{{"name", "Bo"}}, 3, 4));
    command_handler(make_request(window, "nope", Json::object(), 5, 6));
    const auto scripts = window->scripts();
    ASSERT_EQ(scripts.size(), 3u);
    // The first request's name is the number 1, which is not a string, so its reply goes to the
    // error id 2.
    EXPECT_EQ(decode_reply(scripts[0], {1, 2})->callback, 2u);
    EXPECT_EQ(decode_reply(scripts[1], {3, 4})->value, greeting("Bo"));
    EXPECT_EQ(decode_reply(scripts[2], {5, 6})->value, "command nope not found");
}
