// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/deadline.h"

namespace inkveil::e2e {

/// The test's end of the page-script module, which a started program loads through
/// GTK_MODULES: scripts sent here run in the program's page as the page's own would. Move-only.
class PageScripts {
public:
    static std::expected<PageScripts, std::string> open();

    PageScripts(PageScripts&& other) noexcept;
    PageScripts& operator=(PageScripts&& other) noexcept;
    PageScripts(const PageScripts&) = delete;
    PageScripts& operator=(const PageScripts&) = delete;
    ~PageScripts();

    /// Has the child load the module, with the other end of the socket.
    void add_to(ChildOptions& options) const;
    /// Closes this process's copy of the child's end, once the child has it.
    void child_started();

    /// Runs `body` as the body of an async function in the page and returns the JSON form of
    /// what it returned, or why it failed; an answer that does not come by `deadline` fails.
    std::expected<std::string, std::string> run(std::string_view body, Deadline deadline);

private:
    PageScripts() = default;
    void close_all();

    int m_own_end = -1;
    int m_child_end = -1;
    std::string m_received;
};

}  // namespace inkveil::e2e
