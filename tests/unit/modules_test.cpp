// SPDX-License-Identifier: MIT
#include "shell/core/modules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace casement;
using ::testing::HasSubstr;

namespace {

// Stands in for a page window: its label is fixed at construction, and every script it is asked to
// evaluate is kept in order in `scripts`, where the test reads the replies.
class FakeWindow : public WindowHandle {
public:
    explicit FakeWindow(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const override { return m_label; }
    void evaluate_script(std::string script) override { scripts.push_back(std::move(script)); }

    std::vector<std::string> scripts;

private:
    std::string m_label;
};

// Records what the modules ask for, as text, and answers as set up.
class FakeServices : public ShellServices {
public:
    // Each window operation appends "verb label" to `log`, so tests can compare the order and
    // target of calls as plain text.
    void show(const std::string& label) override { log.push_back("show " + label); }
    void hide(const std::string& label) override { log.push_back("hide " + label); }
    void set_focus(const std::string& label) override { log.push_back("set_focus " + label); }
    void close(const std::string& label) override { log.push_back("close " + label); }

    std::expected<std::optional<MonitorInfo>, Error> current_monitor(
        const std::string& label) override {
        // Logs the request, then answers with whatever `monitor` holds (a monitor, nullopt or an
        // error), as the test sets it.
        log.push_back("current_monitor " + label);
        return monitor;
    }
    std::expected<void, Error> register_shortcut(const std::string& text,
                                                 std::shared_ptr<WindowHandle> page,
                                                 CallbackId handler) override {
        // Logs the shortcut text, the handler id and the label of the page it is bound to, e.g.
        // "register Ctrl+M 77 main".
        log.push_back("register " + text + " " + std::to_string(handler) + " " + page->label());
        return shortcut_outcome;
    }
    std::expected<void, Error> unregister_shortcut(const std::string& text,
                                                   std::shared_ptr<WindowHandle> page) override {
        log.push_back("unregister " + text + " " + page->label());
        return shortcut_outcome;
    }
    std::expected<void, Error> open_uri(const std::string& target,
                                        const std::optional<std::string>& with) override {
        // " with program" is added only when a program is passed, so a call without one logs just
        // "open target".
        log.push_back("open " + target + (with ? " with " + *with : ""));
        return open_outcome;
    }

    std::vector<std::string> log;
    // The monitor starts as nullopt. A default-constructed std::expected<void, Error> holds a
    // value, so shortcuts and opening succeed until a test sets an error.
    std::expected<std::optional<MonitorInfo>, Error> monitor = std::nullopt;
    std::expected<void, Error> shortcut_outcome;
    std::expected<void, Error> open_outcome;
};

// The two ids differ, so read can tell from the reply script which callback was invoked.
constexpr CallbackId success_id = 11;
constexpr CallbackId error_id = 12;

// How the page's call settled, read back from the one reply script.
struct Settled {
    bool resolved = false;
    Json value;
};

class ModulesTest : public ::testing::Test {
protected:
    // Builds a ModuleCall with the fixed callback ids and the module's own name, clears older
    // scripts, runs it with this fixture's window, services and environment, and requires exactly
    // one reply. With no reply, the failure is recorded and a default Settled (not resolved) comes
    // back.
    Settled call(ShellModule module, std::string cmd, Json arguments = Json::object()) {
        const ModuleCall call{module,
                              {std::move(cmd), success_id, error_id, std::string(to_string(module)),
                               std::move(arguments)}};
        window->scripts.clear();
        run_module_call(call, ReplyPart(window, success_id, error_id), window, services,
                        environment);
        EXPECT_EQ(window->scripts.size(), 1u) << "each call is answered exactly once";
        if (window->scripts.empty()) return {};
        return read(window->scripts.front());
    }

    static Settled read(const std::string& script) {
        // The settled value is taken to sit between "{f(" and ");}else" in the reply and is parsed
        // as JSON; e.g. {f("Inkveil");}else gives the string "Inkveil".
        const auto begin = script.find("{f(");
        const auto end = script.find(");}else");
        EXPECT_NE(begin, std::string::npos);
        Settled settled;
        settled.value = Json::parse(script.substr(begin + 3, end - begin - 3));
        // The reply counts as resolved if it names window["_11"], the success id. If it names
        // neither that nor window["_12"], the check below fails.
        settled.resolved =
            script.find("window[\"_" + std::to_string(success_id) + "\"]") != std::string::npos;
        EXPECT_TRUE(settled.resolved || script.find("window[\"_" + std::to_string(error_id) +
                                                    "\"]") != std::string::npos);
        return settled;
    }

    // The calling window is labelled "main", so operations that give no label must land on "main".
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>("main");
    FakeServices services;
    std::vector<std::string> vetted;
    ModuleEnvironment environment{
        "Inkveil", "1.2.0", [this](std::string_view target) -> std::expected<void, Error> {
            vetted.emplace_back(target);
            if (target.starts_with("https://")) return {};
            return std::unexpected(
                Error{ErrorKind::Scope, "shell error: failed to open: argument 0 does not match the pattern"});
        }};
};

// A resolved call must also carry exactly the expected value; a rejected one carries its error
// text as a JSON string.
void expect_resolved(const Settled& settled, const Json& value) {
    EXPECT_TRUE(settled.resolved) << settled.value.dump();
    EXPECT_EQ(settled.value, value);
}

void expect_rejected(const Settled& settled, const std::string& text) {
    EXPECT_FALSE(settled.resolved) << settled.value.dump();
    EXPECT_EQ(settled.value, text);
}

}  // namespace

// App's answers come from the environment alone, so no service is called.
TEST_F(ModulesTest, AppAnswersNameAndVersion) {
    expect_resolved(call(ShellModule::App, "getName"), "Inkveil");
    expect_resolved(call(ShellModule::App, "getVersion"), "1.2.0");
    EXPECT_TRUE(services.log.empty());
}

// show with no arguments and close with a null label both fall back to the calling window, while a
// given label, even one that is not "main", is passed through as it is.
TEST_F(ModulesTest, WindowOperationsAreQueuedForTheLabelledOrCallingWindow) {
    expect_resolved(call(ShellModule::Window, "show"), nullptr);
    expect_resolved(call(ShellModule::Window, "hide", {{"label", "main"}}), nullptr);
    expect_resolved(call(ShellModule::Window, "setFocus", {{"label", "other"}}), nullptr);
    expect_resolved(call(ShellModule::Window, "close", {{"label", nullptr}}), nullptr);
    EXPECT_EQ(services.log, (std::vector<std::string>{"show main", "hide main", "set_focus other",
                                                      "close main"}));
}

// A monitor resolves in its to_json form and nullopt resolves to null. A service error rejects
// with its message, and each call reaches the services with the label it targets.
TEST_F(ModulesTest, CurrentMonitorAnswersTheMonitorNullOrTheError) {
    services.monitor = MonitorInfo{"HDMI-1", 1920, 1080, 0, 0, 1.0};
    expect_resolved(call(ShellModule::Window, "currentMonitor"),
                    to_json(MonitorInfo{"HDMI-1", 1920, 1080, 0, 0, 1.0}));
    services.monitor = std::nullopt;
    expect_resolved(call(ShellModule::Window, "currentMonitor", {{"label", "other"}}), nullptr);
    services.monitor = std::unexpected(Error{ErrorKind::Window, "no window labelled `x`"});
    expect_rejected(call(ShellModule::Window, "currentMonitor", {{"label", "x"}}),
                    "no window labelled `x`");
    EXPECT_EQ(services.log,
              (std::vector<std::string>{"current_monitor main", "current_monitor other",
                                        "current_monitor x"}));
}

// register passes the handler id and the calling page to the services, and unregister needs no
// handler. A service error rejects with its text, and the log shows that the refused register
// still reached the services.
TEST_F(ModulesTest, GlobalShortcutRegistersForTheCallingPage) {
    expect_resolved(call(ShellModule::GlobalShortcut, "register",
                         {{"shortcut", "CommandOrControl+Shift+M"}, {"handler", 77}}),
                    nullptr);
    expect_resolved(call(ShellModule::GlobalShortcut, "unregister", {{"shortcut", "Ctrl+M"}}),
                    nullptr);
    services.shortcut_outcome =
        std::unexpected(Error{ErrorKind::Shortcut, "Control+Shift+M is held by another program"});
    expect_rejected(call(ShellModule::GlobalShortcut, "register",
                         {{"shortcut", "CommandOrControl+Shift+M"}, {"handler", 78}}),
                    "Control+Shift+M is held by another program");
    EXPECT_EQ(services.log,
              (std::vector<std::string>{"register CommandOrControl+Shift+M 77 main",
                                        "unregister Ctrl+M main",
                                        "register CommandOrControl+Shift+M 78 main"}));
}

TEST_F(ModulesTest, ShellOpensOnlyWhatTheOpenLinkCheckPasses) {
    expect_resolved(call(ShellModule::Shell, "open", {{"path", "https://example.org"}}), nullptr);
    expect_resolved(
        call(ShellModule::Shell, "open", {{"path", "https://example.org/a"}, {"with", "firefox"}}),
        nullptr);
    expect_rejected(call(ShellModule::Shell, "open", {{"path", "file:///etc/passwd"}}),
                    "shell error: failed to open: argument 0 does not match the pattern");
    services.open_outcome = std::unexpected(Error{ErrorKind::Io, "no program opens this"});
    expect_rejected(
        call(ShellModule::Shell, "open", {{"path", "https://x.org"}, {"with", nullptr}}),
        "no program opens this");
    EXPECT_EQ(vetted, (std::vector<std::string>{"https://example.org", "https://example.org/a",
                                                "file:///etc/passwd", "https://x.org"}));
    EXPECT_EQ(services.log, (std::vector<std::string>{"open https://example.org",
                                                      "open https://example.org/a with firefox",
                                                      "open https://x.org"}));
}

TEST_F(ModulesTest, WithoutAnOpenLinkCheckNothingIsOpened) {
    // With no check set, opening is refused before the services are ever asked.
    environment.check_open = nullptr;
    expect_rejected(call(ShellModule::Shell, "open", {{"path", "https://example.org"}}),
                    "shell error: failed to open: no open-link check is set");
    EXPECT_TRUE(services.log.empty());
}

// Each unsupported operation is rejected with a message that names its module and operation.
TEST_F(ModulesTest, EventDialogAndNotificationAreNotSupported) {
    expect_rejected(call(ShellModule::Dialog, "open"),
                    "the Dialog module's `open` is not supported by this shell");
    expect_rejected(call(ShellModule::Event, "listen", {{"event", "x"}}),
                    "the Event module's `listen` is not supported by this shell");
    expect_rejected(call(ShellModule::Notification, "notify"),
                    "the Notification module's `notify` is not supported by this shell");
}

TEST_F(ModulesTest, UnknownOperationsAndBadArgumentsAreRefusedWithoutAnyEffect) {
    struct Case {
        ShellModule module;
        const char* cmd;
        Json arguments;
        const char* text;
    };
    // Operation names are case-sensitive ("Show"), and the empty name is refused too. Argument
    // errors name the key, the module, the operation and, for a wrong type, the type found; a
    // handler must be a non-negative number, so "7" and -7 are refused.
    const Case cases[] = {
        {ShellModule::App, "getAuthors", Json::object(),
         "the App module has no operation `getAuthors`"},
        {ShellModule::App, "", Json::object(), "the App module has no operation ``"},
        {ShellModule::Window, "maximize", Json::object(),
         "the Window module has no operation `maximize`"},
        {ShellModule::Window, "Show", Json::object(), "the Window module has no operation `Show`"},
        {ShellModule::Window,
         "show",
         {{"label", 5}},
         "invalid args `label` for Window `show`: expected a string, found number"},
        {ShellModule::GlobalShortcut,
         "isRegistered",
         {{"shortcut", "Ctrl+M"}},
         "the GlobalShortcut module has no operation `isRegistered`"},
        {ShellModule::GlobalShortcut,
         "register",
         {{"handler", 1}},
         "invalid args `shortcut` for GlobalShortcut `register`: missing required key"},
        {ShellModule::GlobalShortcut,
         "register",
         {{"shortcut", 5}, {"handler", 1}},
         "invalid args `shortcut` for GlobalShortcut `register`: expected a string, found number"},
        {ShellModule::GlobalShortcut,
         "register",
         {{"shortcut", "Ctrl+M"}},
         "invalid args `handler` for GlobalShortcut `register`: expected a callback id"},
        {ShellModule::GlobalShortcut,
         "register",
         {{"shortcut", "Ctrl+M"}, {"handler", "7"}},
         "invalid args `handler` for GlobalShortcut `register`: expected a callback id"},
        {ShellModule::GlobalShortcut,
         "register",
         {{"shortcut", "Ctrl+M"}, {"handler", -7}},
         "invalid args `handler` for GlobalShortcut `register`: expected a callback id"},
        {ShellModule::GlobalShortcut, "unregister", Json::object(),
         "invalid args `shortcut` for GlobalShortcut `unregister`: missing required key"},
        {ShellModule::Shell, "execute", Json::object(),
         "the Shell module has no operation `execute`"},
        {ShellModule::Shell, "open", Json::object(),
         "invalid args `path` for Shell `open`: missing required key"},
        {ShellModule::Shell,
         "open",
         {{"path", nullptr}},
         "invalid args `path` for Shell `open`: expected a string, found null"},
        {ShellModule::Shell,
         "open",
         {{"path", "https://example.org"}, {"with", 5}},
         "invalid args `with` for Shell `open`: expected a string, found number"},
    };
    for (const auto& c : cases) {
        // All cases share one loop, so the trace labels each failure with its module, command and
        // arguments.
        SCOPED_TRACE(std::string(to_string(c.module)) + " " + c.cmd + " " + c.arguments.dump());
        expect_rejected(call(c.module, c.cmd, c.arguments), c.text);
    }
    // Every case is refused before the open-link check or any service is reached, which is why
    // both records are still empty.
    EXPECT_TRUE(services.log.empty());
    EXPECT_TRUE(vetted.empty());
}
