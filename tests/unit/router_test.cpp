// SPDX-License-Identifier: MIT
#include "shell/core/router.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace casement {

// Readable failures: each outcome as its kind and fields.
void PrintTo(const BridgeMessage& message, std::ostream* out) {
    *out << "{" << message.cmd << ", " << message.callback << ", " << message.error << ", "
         << message.module.value_or("-") << ", " << message.arguments.dump() << "}";
}
// These overloads let gtest print a failing `RouteDecision` alternative by its fields, not as raw
// bytes.
void PrintTo(const ConsoleReport& report, std::ostream* out) {
    *out << "ConsoleReport{" << report.text << "}";
}
void PrintTo(const PageLoaded& loaded, std::ostream* out) {
    *out << "PageLoaded{" << loaded.url << "}";
}
void PrintTo(const ModuleCall& call, std::ostream* out) {
    *out << "ModuleCall{" << to_string(call.module) << ", ";
    // A module call prints its module name and then the whole inner message.
    PrintTo(call.message, out);
    *out << "}";
}
void PrintTo(const Command& command, std::ostream* out) {
    *out << "Command";
    PrintTo(command.message, out);
}
// Catches any outcome type that has `text` and `callback` members, so one overload prints each of
// the refusal kinds.
template <class Refusal>
requires requires(Refusal r) {
    r.text;
    r.callback;
}
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << "Refusal{" << refusal.callback << ", " << refusal.error << ", " << refusal.text << "}";
}

}  // namespace casement

using namespace casement;
using ::testing::HasSubstr;

namespace {

// A local page with the label "main", used as the origin by most tests below.
const PageOrigin local_page{"main", "casement://localhost/index.html"};

// A message with callback 1 and error 2; `{}` stands for no arguments.
BridgeMessage message(std::string cmd, Json arguments = {},
                      std::optional<std::string> module = std::nullopt) {
    // A default `Json` is null; it is turned into an empty object so that it compares equal to the
    // arguments `route` builds for a message with no extra keys. The expected arguments are the
    // message's other keys: `cmd`, `callback`, `error` and `__casementModule` are not among them.
    if (arguments.is_null()) arguments = Json::object();
    return {std::move(cmd), 1, 2, std::move(module), std::move(arguments)};
}

}  // namespace

TEST(Router, TextsThatAreNotMessagesAreReportedInTheConsole) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Raw invalid UTF-8 inside a string fails as "not JSON". 18446744073709551616 is 2^64, one
    // past the largest unsigned 64-bit value, so it is refused just as -1 and 1.5 are. Where the
    // found type is given, the report names it.
    const Case cases[] = {
        {"", "is not JSON"},
        {"{\"cmd\":", "is not JSON"},
        {"not json", "is not JSON"},
        {"{\"cmd\":\"x\",\"callback\":1,\"error\":2,\"s\":\"\xff\"}", "is not JSON"},
        {"[]", "is not a JSON object"},
        {"\"greet\"", "is not a JSON object"},
        {"null", "is not a JSON object"},
        {R"({"callback":1,"error":2})", "has no `cmd`"},
        {R"({"cmd":5,"callback":1,"error":2})", "has a `cmd` that is not a string"},
        {R"({"cmd":null,"callback":1,"error":2})", "has a `cmd` that is not a string"},
        {R"({"cmd":"greet","error":2})", "has no `callback`"},
        {R"({"cmd":"greet","callback":1})", "has no `error`"},
        {R"({"cmd":"greet","callback":"1","error":2})",
         "has a `callback` that is not an unsigned integer (found string)"},
        {R"({"cmd":"greet","callback":-1,"error":2})",
         "has a `callback` that is not an unsigned integer"},
        {R"({"cmd":"greet","callback":1.5,"error":2})",
         "has a `callback` that is not an unsigned integer"},
        {R"({"cmd":"greet","callback":1,"error":18446744073709551616})",
         "has an `error` that is not an unsigned integer"},
        {R"({"cmd":"greet","callback":1,"error":null})",
         "has an `error` that is not an unsigned integer (found null)"},
        {R"({"cmd":"show","callback":1,"error":2,"__casementModule":7})",
         "has a `__casementModule` that is not a string"},
        {R"({"cmd":"show","callback":1,"error":2,"__casementModule":null})",
         "has a `__casementModule` that is not a string"},
    };
    // Every bad text must come back as a console report that starts with the same "bridge message"
    // phrase, not as a refusal or a command.
    for (const auto& c : cases) {
        const auto decision = route(c.text, local_page);
        const auto* report = std::get_if<ConsoleReport>(&decision);
        ASSERT_NE(report, nullptr) << c.text;
        EXPECT_THAT(report->text, HasSubstr("bridge message " + std::string(c.reason))) << c.text;
    }
    // A NUL byte is no end of the text: what follows it counts.
    const std::string greet = R"({"cmd":"greet","callback":1,"error":2,"name":"Ada"})";
    // The NUL comes after the end of the JSON, on its own at the end, and inside a string value;
    // each time the report names the NUL, so the text is not parsed up to it.
    for (const auto& text : {greet + std::string("\0junk", 5), greet + std::string(1, '\0'),
                             std::string(R"({"cmd":"greet","callback":1,"error":2,"name":"A)") +
                                 std::string(1, '\0') + "da\"}"}) {
        const auto decision = route(text, local_page);
        const auto* report = std::get_if<ConsoleReport>(&decision);
        ASSERT_NE(report, nullptr) << text;
        EXPECT_THAT(report->text, HasSubstr("bridge message is not JSON: a NUL byte at byte "));
    }
}

TEST(Router, OversizedAndDeeplyNestedTextsAreRefusedUnread) {
    std::string deep = R"({"cmd":"greet","callback":1,"error":2,"a":)";
    // The outer object is one level, so adding `max_message_depth` nested arrays makes
    // `max_message_depth + 1` levels, one past the limit.
    deep += std::string(max_message_depth, '[') + std::string(max_message_depth, ']') + "}";
    EXPECT_THAT(std::get<ConsoleReport>(route(deep, local_page)).text,
                HasSubstr("nests arrays or objects deeper than"));

    // Brackets inside strings are text, not nesting.
    std::string bracketed = R"({"cmd":"greet","callback":1,"error":2,"name":")";
    // The value is twice the depth limit in `[` characters followed by an escaped quote and a `{`,
    // all inside one string; only the closing `"}` ends the string and the object, so the text is
    // a valid command.
    bracketed += std::string(max_message_depth * 2, '[') + R"(\"{"})";
    EXPECT_TRUE(std::holds_alternative<Command>(route(bracketed, local_page)));

    std::string huge = R"({"cmd":"greet","callback":1,"error":2,"name":")";
    // The `name` value alone is `max_message_bytes` long, so the whole text is larger than the
    // limit and is refused by its size.
    huge += std::string(max_message_bytes, 'x') + "\"}";
    EXPECT_THAT(std::get<ConsoleReport>(route(huge, local_page)).text,
                HasSubstr("exceeds the limit of"));
}

TEST(Router, RoutesEachKindOfMessageInOrder) {
    struct Case {
        const char* what;
        const char* text;
        RouteDecision expected;
    };
    // The order of the checks shows here: `__initialized` wins over a module key and falls back to
    // the page's own URL when there is no `url`. A module key wins over a `plugin:` prefix and
    // must match its module name in exact case; any other name, even an empty one, is quoted back
    // as sent in a `NotEnabled`. The plugin name runs up to the first `|`. Only lowercase
    // `plugin:` counts, the largest unsigned 64-bit callback is kept, and an empty `cmd` is still
    // a command.
    const Case cases[] = {
        {"page-load notice",
         R"({"cmd":"__initialized","callback":0,"error":0,"url":"casement://localhost/"})",
         PageLoaded{"casement://localhost/"}},
        {"page-load notice beats the module key",
         R"({"cmd":"__initialized","callback":0,"error":0,"__casementModule":"Fs","url":"u"})",
         PageLoaded{"u"}},
        {"page-load notice without a url: the page's own",
         R"({"cmd":"__initialized","callback":0,"error":0})", PageLoaded{local_page.page_url}},
        {"App", R"({"cmd":"getVersion","callback":1,"error":2,"__casementModule":"App"})",
         ModuleCall{ShellModule::App, message("getVersion", {}, "App")}},
        {"Window, with its arguments",
         R"({"cmd":"show","callback":1,"error":2,"__casementModule":"Window","label":"main"})",
         ModuleCall{ShellModule::Window, message("show", {{"label", "main"}}, "Window")}},
        {"Shell", R"({"cmd":"open","callback":1,"error":2,"__casementModule":"Shell","path":"p"})",
         ModuleCall{ShellModule::Shell, message("open", {{"path", "p"}}, "Shell")}},
        {"Event", R"({"cmd":"listen","callback":1,"error":2,"__casementModule":"Event"})",
         ModuleCall{ShellModule::Event, message("listen", {}, "Event")}},
        {"Dialog", R"({"cmd":"open","callback":1,"error":2,"__casementModule":"Dialog"})",
         ModuleCall{ShellModule::Dialog, message("open", {}, "Dialog")}},
        {"Notification",
         R"({"cmd":"notify","callback":1,"error":2,"__casementModule":"Notification"})",
         ModuleCall{ShellModule::Notification, message("notify", {}, "Notification")}},
        {"GlobalShortcut",
         R"({"cmd":"register","callback":1,"error":2,"__casementModule":"GlobalShortcut","shortcut":"Ctrl+M","handler":9})",
         ModuleCall{
             ShellModule::GlobalShortcut,
             message("register", {{"shortcut", "Ctrl+M"}, {"handler", 9}}, "GlobalShortcut")}},
        {"the module key wins over a plugin name",
         R"({"cmd":"plugin:x|y","callback":1,"error":2,"__casementModule":"App"})",
         ModuleCall{ShellModule::App, message("plugin:x|y", {}, "App")}},
        {"Fs", R"({"cmd":"readFile","callback":1,"error":2,"__casementModule":"Fs"})",
         NotEnabled{
             1, 2,
             "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist."}},
        {"fs, as sent", R"({"cmd":"readFile","callback":1,"error":2,"__casementModule":"fs"})",
         NotEnabled{
             1, 2,
             "The `fs` module is not enabled. You must enable one of its APIs in the allowlist."}},
        {"window in lower case",
         R"({"cmd":"show","callback":1,"error":2,"__casementModule":"window"})",
         NotEnabled{1, 2,
                    "The `window` module is not enabled. You must enable one of its APIs in the "
                    "allowlist."}},
        {"an empty module name", R"({"cmd":"x","callback":1,"error":2,"__casementModule":""})",
         NotEnabled{
             1, 2,
             "The `` module is not enabled. You must enable one of its APIs in the allowlist."}},
        {"plugin with a command", R"({"cmd":"plugin:greet|x","callback":1,"error":2})",
         PluginMissing{1, 2, "plugin greet not found"}},
        {"plugin without a command", R"({"cmd":"plugin:greet","callback":1,"error":2})",
         PluginMissing{1, 2, "plugin greet not found"}},
        {"plugin up to the first bar", R"({"cmd":"plugin:a|b|c","callback":1,"error":2})",
         PluginMissing{1, 2, "plugin a not found"}},
        {"plugin with no name", R"({"cmd":"plugin:","callback":1,"error":2})",
         PluginMissing{1, 2, "plugin  not found"}},
        {"Plugin: is a command", R"({"cmd":"Plugin:x","callback":1,"error":2})",
         Command{message("Plugin:x")}},
        {"plain command",
         R"({"cmd":"greet","callback":18446744073709551615,"error":0,"name":"Ada","n":[1,{"k":null}]})",
         Command{{"greet",
                  18446744073709551615u,
                  0,
                  std::nullopt,
                  {{"name", "Ada"}, {"n", Json::parse(R"([1,{"k":null}])")}}}}},
        {"empty command name", R"({"cmd":"","callback":1,"error":2})", Command{message("")}},
    };
    // Equality checks both the variant's alternative and all of its fields.
    for (const auto& c : cases) EXPECT_EQ(route(c.text, local_page), c.expected) << c.what;
}

TEST(Router, OnlyTheLocalOriginAndListedRemoteOriginsMayUseTheBridge) {
    constexpr auto text = R"({"cmd":"greet","callback":3,"error":4,"name":"Ada"})";
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"casement://localhost/index.html", true},
        {"casement://localhost", true},
        {"casement://localhost/", true},
        {"casement://localhost?x=1", true},
        {"casement://localhost#top", true},
        {"casement://localhost.evil/index.html", false},
        {"casement://localhost:80/", false},
        {"casement://user@localhost/", false},
        {"casement://LOCALHOST/", false},
        {"CASEMENT://localhost/", false},
        {"casement:localhost/", false},
        {"casement:///index.html", false},
        {"http://127.0.0.1:1430/", false},
        {"http://localhost/", false},
        {"file:///index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto decision = route(text, {"main", c.url});
        if (c.allowed) {
            EXPECT_TRUE(std::holds_alternative<Command>(decision)) << c.url;
        } else {
            // The refusal carries the message's own callback ids (3 and 4 here), and its text
            // names both the window label and the page URL in backticks.
            const auto* refusal = std::get_if<ScopeRefusal>(&decision);
            ASSERT_NE(refusal, nullptr) << c.url;
            EXPECT_EQ(refusal->callback, 3u);
            EXPECT_EQ(refusal->error, 4u);
            EXPECT_THAT(refusal->text, HasSubstr("`main`"));
            EXPECT_THAT(refusal->text, HasSubstr("`" + std::string(c.url) + "`"));
        }
    }

    // A remote origin in the list may; its paths do not matter, its port does.
    const std::vector<std::string> remote{"https://example.org/app"};
    // Listed origins are compared by scheme, host and port: "/app" is listed but "/x" passes,
    // while port 8443 or plain http is a different origin.
    EXPECT_TRUE(
        std::holds_alternative<Command>(route(text, {"main", "https://example.org/x"}, remote)));
    EXPECT_TRUE(std::holds_alternative<ScopeRefusal>(
        route(text, {"main", "https://example.org:8443/"}, remote)));
    EXPECT_TRUE(
        std::holds_alternative<ScopeRefusal>(route(text, {"main", "http://example.org/"}, remote)));
}

// Without the local origin, even known modules and plugin names get the scope refusal, not
// `ModuleCall`, `NotEnabled` or `PluginMissing`.
TEST(Router, ForeignPagesGetTheRefusalBeforeAnyModuleOrPluginRoute) {
    const PageOrigin foreign{"main", "http://127.0.0.1:1430/"};
    for (const auto* text : {R"({"cmd":"show","callback":1,"error":2,"__casementModule":"Window"})",
                             R"({"cmd":"x","callback":1,"error":2,"__casementModule":"Fs"})",
                             R"({"cmd":"plugin:greet|x","callback":1,"error":2})"}) {
        EXPECT_TRUE(std::holds_alternative<ScopeRefusal>(route(text, foreign))) << text;
    }
    // The parse check and the page-load notice come first.
    EXPECT_TRUE(std::holds_alternative<ConsoleReport>(route("{", foreign)));
    EXPECT_TRUE(std::holds_alternative<PageLoaded>(
        route(R"({"cmd":"__initialized","callback":0,"error":0})", foreign)));
}

TEST(RoutePosted, OnlyTheTopFrameOfALocalPageKnowsTheKey) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    // The text is 32 hex characters, which `from_text` accepts; the result is dereferenced without
    // a check.
    const auto frame_key = *FrameKey::from_text(key);
    const std::string greet = R"({"cmd":"greet","callback":1,"error":2,"name":"Ada"})";
    const PageOrigin local{"main", "casement://localhost/index.html"};
    const PageOrigin foreign{"main", "http://127.0.0.1:1430/"};
    struct Case {
        const char* what;
        const PageOrigin& origin;
        std::string posted;
        // Only the kind is compared, through the variant index, so the cases need not spell out
        // each outcome's fields.
        std::size_t expected;  // the index of the outcome's kind in RouteDecision
    };
    // Builds a variant from a default-made alternative just to read that alternative's position.
    const auto kind = [](const auto& alternative) { return RouteDecision(alternative).index(); };
    // Text without the key, with a wrong last character or with one character short is refused as
    // coming from another frame. The key followed by nothing, or by a message that ends in a NUL,
    // passes the key check and then fails parsing. A foreign page without the key gets the scope
    // refusal.
    const Case cases[] = {
        {"the top frame's text", local, key + greet, kind(Command{})},
        {"the top frame's page-load notice", local,
         key + R"({"cmd":"__initialized","callback":0,"error":0})", kind(PageLoaded{})},
        {"a text from another frame", local, greet, kind(FrameRefusal{})},
        {"another frame's page-load notice", local,
         R"({"cmd":"__initialized","callback":0,"error":0})", kind(FrameRefusal{})},
        {"a wrong key", local, "0123456789abcdef0123456789abcdee" + greet, kind(FrameRefusal{})},
        {"the key cut short", local, key.substr(0, 31), kind(FrameRefusal{})},
        {"nothing at all", local, "", kind(FrameRefusal{})},
        {"the key and no message", local, key, kind(ConsoleReport{})},
        {"a message that a NUL ends early", local, key + greet + std::string("\0junk", 5),
         kind(ConsoleReport{})},
        {"a page of another origin", foreign, greet, kind(ScopeRefusal{})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route_posted(c.posted, c.origin, frame_key).index(), c.expected) << c.what;
    }
    // The key is taken off before parsing: the command equals the one routed from the bare `greet`
    // text.
    const auto command = std::get<Command>(route_posted(key + greet, local, frame_key));
    EXPECT_EQ(command.message, message("greet", {{"name", "Ada"}}));
}

namespace {

// Everything of a decision that reaches the page: a console line or a rejection's text.
std::string shown_text(const RouteDecision& decision) {
    // Outcomes that put no text in front of the page, such as `Command`, `PageLoaded` and
    // `StaleText`, give "".
    if (const auto* report = std::get_if<ConsoleReport>(&decision)) return report->text;
    if (const auto* refusal = std::get_if<ScopeRefusal>(&decision)) return refusal->text;
    if (const auto* refusal = std::get_if<NotEnabled>(&decision)) return refusal->text;
    if (const auto* refusal = std::get_if<PluginMissing>(&decision)) return refusal->text;
    return "";
}

}  // namespace

// A local document that the window is leaving can still post after the web view's address has
// moved on to another origin: its texts carry the key, and nothing about them may show it.
TEST(RoutePosted, AKeyedTextAtAPageThatIsNotLocalIsDroppedUnquoted) {
    const std::string greet = R"({"cmd":"greet","callback":1,"error":2,"name":"Ada"})";
    const std::string loaded = R"({"cmd":"__initialized","callback":0,"error":0})";
    const std::vector<std::string> remote{"https://allowed.example"};
    // Keys that begin as a number, as a word and as a JSON literal would.
    for (const std::string key :
         {"0123456789abcdef0123456789abcdef", "9e1f00d2c3b4a5968778695a4b3c2d1e",
          "abcdef0123456789abcdef0123456789", "fa15e0123456789abcdef0123456789a",
          "e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5"}) {
        const auto frame_key = *FrameKey::from_text(key);
        // Every URL here fails the local check, including an uppercase host and one from the
        // allowed remote list; a keyed text from any of them must not become a command.
        for (const auto* url : {"http://127.0.0.1:1430/", "about:blank", "",
                                "casement://LOCALHOST/", "https://allowed.example/page"}) {
            // A message, a load notice, the bare key and the key with broken JSON would otherwise
            // lead to a command, a page load, a parse report and a report; here each must be
            // dropped.
            for (const auto& posted : {key + greet, key + loaded, key, key + "{"}) {
                const auto decision = route_posted(posted, {"main", url}, frame_key, remote);
                // An empty shown text means no console line or refusal could quote the posted
                // text, and with it the key.
                EXPECT_EQ(shown_text(decision), "") << url << ": " << posted;
                EXPECT_TRUE(std::holds_alternative<StaleText>(decision)) << url << ": " << posted;
            }
        }
    }
}

TEST(ConsoleReportScript, WritesTheTextAsAnError) {
    EXPECT_EQ(console_report_script("a \"b\"\n\xe2\x80\xa8"),
              R"(console.error("a \"b\"\n\u2028");)");
}
