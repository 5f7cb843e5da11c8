// SPDX-License-Identifier: MIT
// Texts as a page posts them, from pages of the local origin and of others, carried through
// as the shell's dispatch carries them: routing never throws, no foreign page reaches a
// command or a module, and every answer is one script that holds page values only as JSON.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "host/app_context.h"
#include "host/commands/command_handler.h"
#include "host/commands/greet.h"
#include "recording_window.h"
#include "shell/core/modules.h"
#include "shell/core/router.h"
#include "shell/core/utf8.h"

namespace {

using namespace casement;

// Records what the modules ask of the windowing side; every request succeeds.
class RecordingServices : public ShellServices {
public:
    void show(const std::string&) override { ++calls; }
    void hide(const std::string&) override { ++calls; }
    void set_focus(const std::string&) override { ++calls; }
    void close(const std::string&) override { ++calls; }
    std::expected<std::optional<MonitorInfo>, Error> current_monitor(const std::string&) override {
        ++calls;
        return MonitorInfo{"Virtual-1", 1920, 1080, 0, 0, 1.0};
    }
    std::expected<void, Error> register_shortcut(const std::string&, std::shared_ptr<WindowHandle>,
                                                 CallbackId) override {
        ++calls;
        return {};
    }
    std::expected<void, Error> unregister_shortcut(const std::string&,
                                                   std::shared_ptr<WindowHandle>) override {
        ++calls;
        return {};
    }
    std::expected<void, Error> open_uri(const std::string& target,
                                        const std::optional<std::string>&) override {
        ++calls;
        opened.push_back(target);
        return {};
    }

    int calls = 0;
    std::vector<std::string> opened;
};

struct Page {
    std::string_view url;
    bool may_use_bridge;
};

const std::string allowed_remote = "https://allowed.example";

// Page URLs themselves are fuzzed by check_page_url; these are the kinds of posting page.
constexpr Page pages[] = {
    {"casement://localhost/index.html?x=1#top", true},
    {"https://allowed.example/page", true},
    {"https://evil.example/", false},
    {"casement://LOCALHOST/", false},
    {"about:blank", false},
};

const AppContext& context() {
    static const auto built = inkveil::build_app_context();
    fuzz::require(built.has_value(), "the program's configuration builds");
    return *built;
}

// The one script of a reply to `ids`: script-safe, and its value read back.
DecodedReply single_reply(const RecordingWindow& window, std::initializer_list<CallbackId> ids) {
    const auto scripts = window.scripts();
    fuzz::require(scripts.size() == 1, "each message is answered by exactly one script");
    fuzz::require(fuzz::is_script_safe(scripts.front()), "a reply script is printable ASCII");
    auto reply = decode_reply(scripts.front(), ids);
    fuzz::require(reply.has_value(), "a reply script is a reply to one of the message's ids");
    return *reply;
}

// Whether the page receives `text` as `value`: exactly, when it is valid UTF-8.
bool carries(const Json& value, const std::string& text) {
    if (!value.is_string()) return false;
    return repair_utf8(text) != text || value.get<std::string>() == text;
}

// A refusal as the dispatch sends it, through the error callback.
void refuse(RecordingWindow& window, CallbackId callback, CallbackId error,
            const std::string& text) {
    ReplyPart(window.shared_from_this(), callback, error).reject(text);
    const auto reply = single_reply(window, {error});
    fuzz::require(carries(reply.value, text), "a refusal carries its text");
}

// What the shell's dispatch does with one decision, checked as it goes.
void dispatch(RouteDecision decision, const Page& page,
              const std::expected<BridgeMessage, Error>& parsed) {
    const auto window = std::make_shared<RecordingWindow>("main");
    RecordingServices services;
    const auto& app = context();
    const ModuleEnvironment environment{
        app.package_info.name, to_string(app.package_info.version),
        [&](std::string_view target) { return app.shell_scope.check_open(target); }};

    fuzz::require(std::holds_alternative<ConsoleReport>(decision) == !parsed.has_value(),
                  "exactly the texts that do not parse are console reports");
    if (parsed && parsed->cmd == page_loaded_command) {
        fuzz::require(std::holds_alternative<PageLoaded>(decision),
                      "the page-load notice is always the page-load notice");
    }
    if (!page.may_use_bridge) {
        fuzz::require(std::holds_alternative<ConsoleReport>(decision) ||
                          std::holds_alternative<PageLoaded>(decision) ||
                          std::holds_alternative<ScopeRefusal>(decision),
                      "a foreign page reaches no command and no module");
    } else {
        fuzz::require(!std::holds_alternative<ScopeRefusal>(decision),
                      "a page that may use the bridge is not refused");
    }

    if (auto* report = std::get_if<ConsoleReport>(&decision)) {
        const auto script = console_report_script(report->text);
        fuzz::require(fuzz::is_script_safe(script), "a console report is printable ASCII");
        fuzz::require(script.starts_with("console.error(") && script.ends_with(");"),
                      "a console report only logs");
        const auto value = Json::parse(script.substr(14, script.size() - 16));
        fuzz::require(carries(value, report->text), "it logs the report as JSON");
    } else if (auto* scope = std::get_if<ScopeRefusal>(&decision)) {
        refuse(*window, scope->callback, scope->error, scope->text);
    } else if (auto* disabled = std::get_if<NotEnabled>(&decision)) {
        refuse(*window, disabled->callback, disabled->error, disabled->text);
    } else if (auto* plugin = std::get_if<PluginMissing>(&decision)) {
        refuse(*window, plugin->callback, plugin->error, plugin->text);
    } else if (auto* call = std::get_if<ModuleCall>(&decision)) {
        fuzz::require(call->message == *parsed, "a module call carries the message as parsed");
        run_module_call(*call, ReplyPart(window, call->message.callback, call->message.error),
                        window, services, environment);
        single_reply(*window, {call->message.callback, call->message.error});
        for (const auto& target : services.opened) {
            fuzz::require(app.shell_scope.check_open(target).has_value(),
                          "only targets that the scope allows are opened");
        }
    } else if (auto* command = std::get_if<Command>(&decision)) {
        fuzz::require(command->message == *parsed, "a command carries the message as parsed");
        auto& message = command->message;
        // That command answers later from a worker; its threads are the thread tests' matter.
        if (message.cmd == "my_custom_command") return;
        const auto name = message.arguments.find("name");
        const bool greets =
            message.cmd == "greet" && name != message.arguments.end() && name->is_string();
        const auto greeting = greets ? inkveil::greet(name->get<std::string>()) : std::string();
        const auto success = message.callback;
        const auto error = message.error;
        inkveil::command_handler(CommandRequest{
            MessagePart{window, std::move(message.cmd), std::move(message.arguments)},
            ReplyPart(window, success, error)});
        const auto reply = single_reply(*window, {success, error});
        if (greets) {
            fuzz::require(reply.callback == success && carries(reply.value, greeting),
                          "a greeting with a name succeeds");
        }
    } else {
        fuzz::require(window->scripts().empty(), "the page-load notice is not answered");
    }
    fuzz::require(services.calls == 0 || std::holds_alternative<ModuleCall>(decision),
                  "only module calls reach the windowing side");
    fuzz::require(window->handle_count() == 1, "nothing keeps a handle to the window");
}

// The input as the URL of the posting page: only pages whose origin is exactly the local one
// may send a command.
void check_page_url(std::string_view url) {
    const auto origin = origin_of(url);
    if (origin) {
        fuzz::require(url.starts_with(*origin), "an origin is a prefix of its URL");
        const auto separator = origin->find("://");
        fuzz::require(separator != std::string::npos && separator > 0, "an origin has a scheme");
        fuzz::require(origin->find_first_of("/?#", separator + 3) == std::string::npos &&
                          origin->size() > separator + 3,
                      "an origin's authority is non-empty and ends the origin");
    }
    const auto decision = route(R"({"cmd":"greet","callback":1,"error":2,"name":"Ada"})",
                                PageOrigin{"main", std::string(url)});
    const bool local = origin == std::string(local_origin);
    fuzz::require(std::holds_alternative<Command>(decision) == local,
                  "only the local origin's pages reach the command handler");
    fuzz::require(std::holds_alternative<ScopeRefusal>(decision) == !local,
                  "every other page is refused");
}

// The input as a text posted on a window's channel. At a local page, with the window's frame key
// in front it is routed as the bridge posted it; without, it came from another frame and
// reaches nothing. At any other page, the key in front drops it unread.
void check_frame_key(const std::string& text) {
    static const auto key = FrameKey::drawn();
    const PageOrigin local{"main", std::string(pages[0].url)};
    fuzz::require(route_posted(key.text() + text, local, key) == route(text, local),
                  "the top frame's texts are routed as they are");
    if (!text.starts_with(key.text())) {
        fuzz::require(std::holds_alternative<FrameRefusal>(route_posted(text, local, key)),
                      "a text without the key reaches nothing");
    }
    for (const auto& page : pages) {
        const PageOrigin origin{"main", std::string(page.url)};
        if (origin_of(origin.page_url) == local_origin) continue;
        fuzz::require(
            std::holds_alternative<StaleText>(route_posted(key.text() + text, origin, key)),
            "a keyed text at a page that is not local is dropped unread");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const std::vector<std::string> remote_origins = {allowed_remote};
    const auto parsed = parse_bridge_message(text);
    for (const auto& page : pages) {
        dispatch(route(text, PageOrigin{"main", std::string(page.url)}, remote_origins), page,
                 parsed);
    }
    check_page_url(text);
    check_frame_key(std::string(text));
    return 0;
}
