// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/harness/main_loop_pump.h"
#include "tests/e2e/harness/page_harness.h"
#include "tests/e2e/support/x_client.h"

namespace inkveil::e2e {

using namespace std::chrono_literals;

/// The overlay's hot key, Control+Shift+M, as a user's fingers press it.
inline constexpr std::string_view hot_key = "ctrl+shift+m";

/// The host's greeting for `name`, as a visitor reads it.
inline std::string greeting(std::string_view name) {
    return "Hello, " + std::string(name) +
           "! You've been greeted from the native host, written in C++!";
}

/// `text` as a script string literal.
inline std::string js_string(std::string_view text) {
    return Json(std::string(text)).dump();
}

/// A test on one page of the harness window, with real input on the test's X display.
class PageTest : public ::testing::Test {
protected:
    /// Generous: several tests may start web views side by side.
    static Deadline load_deadline() { return Deadline::in(60s); }
    static Deadline step_deadline() { return Deadline::in(20s); }

    void open(std::string_view page) {
        auto harness = PageHarness::open(page);
        ASSERT_TRUE(harness) << harness.error();
        m_harness = std::move(*harness);
        auto loaded = m_harness->wait_loaded(load_deadline());
        ASSERT_TRUE(loaded) << loaded.error();
    }

    void connect_input() {
        auto mapped = m_harness->wait_mapped(step_deadline());
        ASSERT_TRUE(mapped) << mapped.error();
        const char* display = std::getenv("DISPLAY");
        ASSERT_NE(display, nullptr);
        auto input = XClient::connect(display);
        ASSERT_TRUE(input) << input.error();
        m_input.emplace(std::move(*input));
    }

    void wait_until(std::string_view predicate) {
        auto holds = m_harness->wait_until(predicate, step_deadline());
        ASSERT_TRUE(holds) << holds.error();
    }

    Json evaluate(std::string_view script) {
        auto value = m_harness->evaluate(script, step_deadline());
        EXPECT_TRUE(value) << value.error();
        return value ? *value : Json();
    }

    /// Moves the pointer to the element's centre and clicks it.
    void click(std::string_view selector) {
        auto centre = m_harness->element_centre(selector, step_deadline());
        ASSERT_TRUE(centre) << centre.error();
        m_input->click(*centre);
    }

    void type(std::string_view text) { ASSERT_TRUE(m_input->type(text)); }

    void tap(KeySymbol keysym) { ASSERT_TRUE(m_input->tap(keysym)); }

    /// Waits until the window is shown, or hidden.
    testing::AssertionResult wait_visible(bool visible) {
        if (pump_until([&] { return m_harness->visible() == visible; }, step_deadline())) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the window did not become " << (visible ? "visible" : "hidden") << " in time";
    }

    /// Presses the hot key twice: the overlay must show, then hide.
    void toggle_twice_with_the_hot_key() {
        for (const bool visible : {true, false}) {
            ASSERT_TRUE(m_input->key(hot_key));
            ASSERT_TRUE(wait_visible(visible));
        }
    }

    /// A script function that posts a message object as the page's bridge does, frame key and
    /// all, for tests that name callbacks of their own.
    std::string bridge_post() {
        return "((message) => window.webkit.messageHandlers.casement.postMessage(" +
               js_string(m_harness->window().frame_key().text()) + " + JSON.stringify(message)))";
    }

    PageHarness& harness() { return *m_harness; }
    /// The input devices, once `connect_input` has connected them.
    XClient& input() { return *m_input; }

private:
    std::unique_ptr<PageHarness> m_harness;
    std::optional<XClient> m_input;
};

}  // namespace inkveil::e2e
