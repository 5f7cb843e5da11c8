// SPDX-License-Identifier: MIT
#include "shell/core/bridge_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "node_runner.h"
#include "shell/core/router.h"

using namespace casement;
using ::testing::HasSubstr;

namespace {

// The outcome with the random callback ids (and a shortcut's handler id) set to 0.
RouteDecision without_ids(RouteDecision decision) {
    // The bridge draws the callback and error ids at random, so they cannot be predicted. They
    // must be nonzero, and they are set to 0 here so that the decision can be compared with
    // `sent(...)`. A shortcut's `handler` must be an unsigned number and is zeroed in the same
    // way.
    const auto clear = [](BridgeMessage& message) {
        EXPECT_NE(message.callback, 0u);
        EXPECT_NE(message.error, 0u);
        message.callback = message.error = 0;
        if (const auto handler = message.arguments.find("handler");
            handler != message.arguments.end()) {
            EXPECT_TRUE(handler->is_number_unsigned());
            *handler = 0;
        }
    };
    // Only ModuleCall, Command and NotEnabled carry ids. Any other decision, such as PageLoaded,
    // comes back unchanged.
    if (auto* call = std::get_if<ModuleCall>(&decision)) clear(call->message);
    if (auto* command = std::get_if<Command>(&decision)) clear(command->message);
    // A refusal holds the two ids directly rather than a message, so they are cleared field by
    // field.
    if (auto* refusal = std::get_if<NotEnabled>(&decision)) refusal->callback = refusal->error = 0;
    return decision;
}

// Builds the expected form of a posted message, with both ids already 0 to match `without_ids`.
BridgeMessage sent(std::string cmd, Json arguments = {},
                   std::optional<std::string> module = std::nullopt) {
    // A defaulted `arguments` is a null Json. It becomes an empty object because the page posts
    // `{}` when there are no arguments.
    if (arguments.is_null()) arguments = Json::object();
    return {std::move(cmd), 0, 0, std::move(module), std::move(arguments)};
}

}  // namespace

// The whole script is embedded: it keeps its license header, defines the `__CASEMENT__` global,
// and ends with the close of its wrapping function call.
TEST(BridgeScript, IsCompiledInWhole) {
    const auto script = bridge_script();
    EXPECT_TRUE(script.starts_with("// SPDX-License-Identifier: MIT\n"));
    EXPECT_THAT(script, HasSubstr("Object.defineProperty(window, '__CASEMENT__'"));
    EXPECT_TRUE(script.ends_with("})();\n"));
}

// The frame key replaces the placeholder exactly once. For a key of n characters, the bridge is
// the template's size minus the 20 characters of `@CASEMENT_FRAME_KEY@`, plus n.
TEST(BridgeScript, InitScriptPutsTheMetadataBeforeTheBridgeWithTheWindowsFrameKey) {
    const auto key = FrameKey::drawn();
    const auto script = make_init_script({"main", "second"}, "main", key);
    const auto metadata = script.find("__CASEMENT_METADATA__");
    ASSERT_NE(metadata, std::string::npos);
    const auto bridge = bridge_script_for(key);
    // The metadata must be set before the bridge script in the same init script.
    EXPECT_LT(metadata, script.find(bridge));
    EXPECT_TRUE(script.ends_with(bridge));
    EXPECT_THAT(bridge, HasSubstr("const FRAME_KEY = '" + key.text() + "';"));
    EXPECT_EQ(bridge.size(), bridge_script().size() -
                                 std::string_view("@CASEMENT_FRAME_KEY@").size() +
                                 key.text().size());
}

// Each character in `awkward` can break a naive embedding in JavaScript or HTML. Running the
// script in node and printing the result back as JSON shows that both labels arrive byte for byte.
TEST(BridgeScript, MetadataHoldsAwkwardLabelsExactly) {
    if (!NodeRunner::available()) GTEST_SKIP() << "node is not installed";
    const std::string awkward = "a'b\"c</script>\\\u2028";
    // Aliasing `window` to the global object lets the browser-style assignment in the metadata
    // script run under node.
    const auto run = NodeRunner::run("globalThis.window = globalThis;\n" +
                                     make_metadata_script({"main", awkward}, awkward) +
                                     "console.log(JSON.stringify(window.__CASEMENT_METADATA__));");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Json::parse(run.output),
              (Json{{"windows", {{{"label", "main"}}, {{"label", awkward}}}},
                    {"currentWindow", {{"label", awkward}}}}));
}

// The bridge under node with a stand-in page: the harness checks what the page sees and
// settles each call as the shell would; here every message it posted is routed.
TEST(BridgeScript, PostsMessagesThatRouteToTheRightPlaceAndSettleOnce) {
    if (!NodeRunner::available()) GTEST_SKIP() << "node is not installed";
    const auto key = FrameKey::drawn();
    // The harness reads the init script from a file path, so it is written to a temporary file
    // that the harness can load.
    NodeRunner::TempFile init(make_init_script({"main", "other"}, "main", key));
    const auto run =
        NodeRunner::run_file({CASEMENT_TEST_DIR "/bridge_harness.js", init.path(), key.text()});
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // All window commands post the target label `main` and name the module `Window`.
    const auto window = [](std::string cmd) {
        return ModuleCall{ShellModule::Window, sent(std::move(cmd), {{"label", "main"}}, "Window")};
    };
    // Keyed by the name the harness gives to each post. Unknown commands and reserved keys still
    // route as plain Commands, while `Fs` is refused at routing with a NotEnabled message.
    const std::map<std::string, RouteDecision> expected{
        {"page loaded", PageLoaded{"casement://localhost/index.html"}},
        {"greet", Command{sent("greet", {{"name", "Ada"}})}},
        {"unknown command", Command{sent("nope")}},
        {"reserved keys", Command{sent("greet", {{"name", "x"}})}},
        {"register",
         ModuleCall{ShellModule::GlobalShortcut,
                    sent("register", {{"shortcut", "CommandOrControl+Shift+M"}, {"handler", 0}},
                         "GlobalShortcut")}},
        {"refused register",
         ModuleCall{ShellModule::GlobalShortcut,
                    sent("register", {{"shortcut", "Ctrl+M"}, {"handler", 0}}, "GlobalShortcut")}},
        {"unregister", ModuleCall{ShellModule::GlobalShortcut,
                                  sent("unregister", {{"shortcut", "Ctrl+M"}}, "GlobalShortcut")}},
        {"window show", window("show")},
        {"window hide", window("hide")},
        {"window setFocus", window("setFocus")},
        {"window close", window("close")},
        {"current monitor", window("currentMonitor")},
        {"app name", ModuleCall{ShellModule::App, sent("getName", {}, "App")}},
        {"app version", ModuleCall{ShellModule::App, sent("getVersion", {}, "App")}},
        {"shell open",
         ModuleCall{ShellModule::Shell, sent("open", {{"path", "https://example.org"}}, "Shell")}},
        {"shell open with",
         ModuleCall{ShellModule::Shell,
                    sent("open", {{"path", "https://example.org"}, {"with", "firefox"}}, "Shell")}},
        {"fs", NotEnabled{0, 0,
                          "The `Fs` module is not enabled. You must enable one of its APIs in the "
                          "allowlist."}},
        {"dialog", ModuleCall{ShellModule::Dialog, sent("open", {}, "Dialog")}},
    };

    // The origin that `route_posted` checks each message against, paired with the same frame key
    // that the init script carried.
    const PageOrigin page{"main", "casement://localhost/index.html"};
    std::istringstream lines(run.output);
    std::size_t routed = 0;
    // Each output line of the harness is a JSON array: the name of the post, then the exact text
    // it posted.
    for (std::string line; std::getline(lines, line);) {
        const auto entry = Json::parse(line);
        const auto what = entry.at(0).get<std::string>();
        const auto text = entry.at(1).get<std::string>();
        const auto found = expected.find(what);
        // A post the map does not expect fails the whole run rather than being skipped.
        ASSERT_NE(found, expected.end()) << what;
        EXPECT_TRUE(without_ids(route_posted(text, page, key)) == found->second)
            << what << ": " << text;
        ++routed;
    }
    // Together with the lookup above, this count shows that the harness posted as many messages as
    // there are expected outcomes.
    EXPECT_EQ(routed, expected.size());
}
