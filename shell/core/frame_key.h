// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace casement {

/// The key with which the bridge in a window's top frame begins every text it posts. All frames
/// of a page share the bridge's channel, but only the top frame's bridge knows the key: the
/// shell tells the top frame's texts by it. Always 32 lowercase hexadecimal digits.
class FrameKey {
public:
    /// A new key from the system's random source.
    static FrameKey drawn();
    /// The key `text`, for tests that need to know it; nothing unless it is 32 lowercase
    /// hexadecimal digits.
    static std::optional<FrameKey> from_text(std::string_view text);

    /// The key's digits, for the bridge script that posts with it. Never for a report or a log
    /// line: whoever reads one could post as the top frame.
    const std::string& text() const { return m_text; }

    /// Whether `posted` begins with the key, in a time that does not tell how much of a
    /// guessed key is right.
    bool begins(std::string_view posted) const;
    /// `posted` after the key, when it begins with the key.
    std::optional<std::string_view> strip(std::string_view posted) const;

    friend bool operator==(const FrameKey&, const FrameKey&) = default;

private:
    explicit FrameKey(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

}  // namespace casement
