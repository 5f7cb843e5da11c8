// SPDX-License-Identifier: MIT
// Frames inside a page of the local origin: they share the page's bridge channel but not its
// bridge, and nothing they post reaches a command or a module. Only the top frame is answered.
#include "page_test.h"
#include "tests/e2e/harness/loopback_http_server.h"
#include "tests/support/output_capture.h"

namespace inkveil::e2e {
namespace {

using test_support::OutputCapture;

// What every child frame runs: three calls posted as the bridge would post them, naming the
// callbacks 11 to 16 (which only the top frame holds), then a word to the top frame that it
// has posted them.
constexpr std::string_view child_script = R"(
  const post = (message) =>
    window.webkit.messageHandlers.casement.postMessage(JSON.stringify(message));
  post({cmd: 'greet', name: 'from a child frame', callback: 11, error: 12});
  post({cmd: 'my_custom_command', callback: 13, error: 14});
  post({cmd: 'open', __casementModule: 'Shell', path: 'https://example.org/child',
        callback: 15, error: 16});
  parent.postMessage({posted: typeof window.__CASEMENT__}, '*');
)";

std::string child_page() {
    return "<!DOCTYPE html><html><body><script>" + std::string(child_script) +
           "</script></body></html>";
}

/// A data: URL of `html`, percent-encoded where a URL needs it.
std::string data_url(const std::string& html) {
    std::string url = "data:text/html,";
    for (const char c : html) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
            url += c;
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            url += '%';
            url += digits[byte >> 4];
            url += digits[byte & 0xF];
        }
    }
    return url;
}

class ChildFrameTest : public PageTest {};

TEST_F(ChildFrameTest, FramesOfALocalPageReachNoCommandNoModuleAndGetNoAnswer) {
    auto server = LoopbackHttpServer::start(child_page());
    ASSERT_TRUE(server) << server.error();
    ASSERT_NO_FATAL_FAILURE(open("indexant.html"));

    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    // The top frame holds the callbacks that the frames name, and embeds one frame of each
    // kind: a data: URL and a sandboxed document (both of an opaque origin), and a page of
    // another origin.
    const std::string embed = R"(
        window.answers = [];
        for (let id = 11; id <= 16; ++id) window['_' + id] = (value) => answers.push({id, value});
        window.framesPosted = [];
        window.addEventListener('message', (event) => framesPosted.push(event.data));
        const frame = (attributes) => {
          const element = document.createElement('iframe');
          Object.assign(element, attributes);
          document.body.appendChild(element);
        };
        frame({src: )" + js_string(data_url(child_page())) +
                              R"(});
        frame({sandbox: 'allow-scripts', srcdoc: )" +
                              js_string(child_page()) + R"(});
        frame({src: )" + js_string((*server)->url()) +
                              R"(});
        true)";
    auto embedded = harness().evaluate(embed, step_deadline());
    auto posted = harness().wait_until("framesPosted.length === 3", step_deadline());
    // The top frame's own call goes out after the frames' calls, so once it is answered the
    // host has had theirs. An answer from a module or from my_custom_command comes from a
    // worker through the main loop: once the workers are idle and the loop has run, any such
    // answer has been handed to the page, before the script below reads what came.
    auto greeted = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'top'})",
                                    step_deadline());
    const bool idle = wait_for_idle_workers(step_deadline());
    pump_pending(1000);
    auto seen = harness().evaluate("({answers, framesPosted})", step_deadline());
    const auto written = capture->finish();

    ASSERT_TRUE(embedded) << embedded.error();
    ASSERT_TRUE(posted) << posted.error();
    ASSERT_TRUE(idle) << "the shell's workers did not come idle";
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ((*server)->pages_served(), 1);
    EXPECT_EQ(seen->at("framesPosted"), Json::parse(R"([{"posted": "undefined"},
        {"posted": "undefined"}, {"posted": "undefined"}])"))
        << "no child frame has a bridge of its own";
    EXPECT_EQ(seen->at("answers"), Json::array()) << "a child frame's call was answered";
    EXPECT_EQ(written, "") << "a child frame's my_custom_command ran";
    ASSERT_TRUE(greeted) << greeted.error();
    EXPECT_EQ(greeted->value, greeting("top")) << "the top frame is still answered";
}

}  // namespace
}  // namespace inkveil::e2e
