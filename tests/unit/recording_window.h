// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/command_request.h"
#include "shell/core/reply_script.h"

/// A window that runs nothing: it records each script handed to it, with the thread that
/// handed it over, and can run a check at the moment a script arrives.
class RecordingWindow : public casement::WindowHandle,
                        public std::enable_shared_from_this<RecordingWindow> {
public:
    explicit RecordingWindow(std::string label = "main") : m_label(std::move(label)) {}

    const std::string& label() const override { return m_label; }

    void evaluate_script(std::string script) override {
        if (m_on_script) m_on_script(script);
        {
            std::lock_guard lock(m_mutex);
            m_scripts.push_back(std::move(script));
            m_threads.push_back(std::this_thread::get_id());
        }
        m_arrived.notify_all();
    }

    /// Runs `check` on the thread that hands over each script, before it is recorded.
    void set_on_script(std::function<void(const std::string&)> check) {
        m_on_script = std::move(check);
    }

    std::vector<std::string> scripts() const {
        std::lock_guard lock(m_mutex);
        return m_scripts;
    }

    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    /// Waits until at least `count` scripts have arrived or `timeout` has passed.
    bool wait_for_scripts(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [&] { return m_scripts.size() >= count; });
    }

    /// How many handles to this window exist right now.
    long handle_count() const { return weak_from_this().use_count(); }

private:
    std::string m_label;
    std::function<void(const std::string&)> m_on_script;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<std::string> m_scripts;
    std::vector<std::thread::id> m_threads;
};

/// Which page callback a reply script calls, and with what value.
struct DecodedReply {
    casement::CallbackId callback = 0;
    casement::Json value;
};

/// Reads a reply script back: the script must be exactly what the reply builder makes for one
/// of `ids` and some value, which is then parsed from between the builder's fixed parts.
inline std::optional<DecodedReply> decode_reply(const std::string& script,
                                                std::initializer_list<casement::CallbackId> ids) {
    const casement::Json marker = "\x01reply value\x01";
    const auto marker_text = casement::script_safe_json(marker);
    for (const auto id : ids) {
        const auto pattern = casement::make_reply_script(id, marker);
        const auto at = pattern.find(marker_text);
        const auto prefix = pattern.substr(0, at);
        const auto suffix = pattern.substr(at + marker_text.size());
        if (script.size() < prefix.size() + suffix.size() || !script.starts_with(prefix) ||
            !script.ends_with(suffix)) {
            continue;
        }
        const auto value =
            script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
        return DecodedReply{id, casement::Json::parse(value)};
    }
    return std::nullopt;
}

/// A request from `window` with the callback ids `success` and `error`.
inline casement::CommandRequest make_request(const std::shared_ptr<RecordingWindow>& window,
                                             std::string command, casement::Json arguments,
                                             casement::CallbackId success = 1,
                                             casement::CallbackId error = 2) {
    return casement::CommandRequest{
        casement::MessagePart{window, std::move(command), std::move(arguments)},
        casement::ReplyPart(window, success, error)};
}
