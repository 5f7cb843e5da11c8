// SPDX-License-Identifier: MIT
// A page from another origin in the same window: it gets no bridge, and what it posts on the
// bridge's channel is refused without running anything.
#include "page_test.h"
#include "tests/e2e/harness/loopback_http_server.h"
#include "tests/support/output_capture.h"

namespace inkveil::e2e {
namespace {

using test_support::OutputCapture;

// Posts a command and two module calls as the bridge would, and records every answer.
constexpr std::string_view foreign_page = R"(<!DOCTYPE html>
<html>
  <head><meta charset="utf-8"><title>Elsewhere</title></head>
  <body>
    <script>
      window.bridgeAtStart = typeof window.__CASEMENT__;
      window.replies = [];
      for (const id of [1, 2, 3, 4, 5, 6]) {
        window["_" + id] = (value) => window.replies.push({id, value});
      }
      const post = (message) =>
        window.webkit.messageHandlers.casement.postMessage(JSON.stringify(message));
      post({cmd: "my_custom_command", callback: 1, error: 2});
      post({cmd: "getVersion", __casementModule: "App", callback: 3, error: 4});
      post({cmd: "hide", __casementModule: "Window", label: "main", callback: 5, error: 6});
    </script>
  </body>
</html>
)";

class ForeignOriginTest : public PageTest {};

TEST_F(ForeignOriginTest, PageOfAnotherOriginHasNoBridgeAndItsPostsAreRefused) {
    auto server = LoopbackHttpServer::start(std::string(foreign_page));
    ASSERT_TRUE(server) << server.error();
    ASSERT_NO_FATAL_FAILURE(open("indexant.html"));
    auto mapped = harness().wait_mapped(step_deadline());
    ASSERT_TRUE(mapped) << mapped.error();

    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    harness().navigate((*server)->url());
    auto loaded = harness().wait_loaded(load_deadline());
    auto refused = harness().wait_until("window.replies.length >= 3", step_deadline());
    // A module run would answer from a worker, through the main loop: give such an answer a
    // few round trips to arrive.
    for (int round = 0; round < 5; ++round) harness().evaluate("0", step_deadline());
    auto page = harness().evaluate(
        "({href: location.href, bridge: typeof window.__CASEMENT__, "
        "bridgeAtStart: window.bridgeAtStart, replies: window.replies})",
        step_deadline());

    // Back on the local origin, one command that writes: had the foreign post run the
    // command, its line would be out before this one.
    harness().navigate("indexant.html");
    auto back = harness().wait_loaded(load_deadline());
    auto local =
        harness().settle("window.__CASEMENT__.core.invoke('my_custom_command')", step_deadline());
    const auto written = capture->finish();

    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(refused) << refused.error();
    ASSERT_TRUE(page) << page.error();
    ASSERT_TRUE(back) << back.error();
    ASSERT_TRUE(local) << local.error();
    EXPECT_EQ((*server)->pages_served(), 1);
    EXPECT_EQ(page->at("href"), Json((*server)->url()));
    EXPECT_EQ(page->at("bridge"), Json("undefined"));
    EXPECT_EQ(page->at("bridgeAtStart"), Json("undefined"));

    const auto& replies = page->at("replies");
    ASSERT_EQ(replies.size(), 3u) << replies;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(replies[i].dump());
        // Only the error functions are called, each once, with the refusal that names the page.
        EXPECT_EQ(replies[i].at("id"), Json(2 * (i + 1)));
        const auto& value = replies[i].at("value");
        ASSERT_TRUE(value.is_string());
        const auto text = value.get<std::string>();
        EXPECT_NE(text.find("`" + (*server)->url() + "`"), std::string::npos);
        EXPECT_NE(text.find("may not use the bridge"), std::string::npos);
    }
    EXPECT_TRUE(harness().visible());
    EXPECT_EQ(written, std::string_view("Called from main\n"));
}

}  // namespace
}  // namespace inkveil::e2e
