// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "icon.h"
#include "page_table.h"
#include "semver.h"
#include "shell_scope.h"
#include "window_definition.h"

namespace casement {

/// Where page content comes from: a folder of the app (served from the page table) or a URL.
struct PageFolder {
    std::string path;
};
struct PageUrl {
    std::string url;
};
using PageSource = std::variant<PageFolder, PageUrl>;

/// A content-security policy: one text, or directives with their sources.
using SecurityPolicy = std::variant<std::string, std::vector<std::pair<std::string, std::string>>>;

/// The sections of the configuration record that the shell reads while it runs.
struct AppConfig {
    struct Package {
        std::optional<std::string> product_name;
        std::optional<std::string> version;
    } package;

    struct Security {
        std::optional<SecurityPolicy> csp;
        bool freeze_prototype = false;
        bool keep_policy_as_written = false;
        /// Origins other than the shell's own that may use the bridge.
        std::vector<std::string> remote_origins;
    };

    struct App {
        std::vector<WindowDefinition> windows;
        /// Reverse-domain identifier; names the web view's profile folder and the windows' X11
        /// class.
        std::string identifier;
        /// File-access patterns for a file-system module (none is compiled in).
        std::vector<std::string> file_access_scope;
        Security security;
    } app;

    struct Build {
        PageSource page_source = PageFolder{"../src"};
        PageSource dev_page_source = PageFolder{"../src"};
        bool bridge_injection = true;
    } build;
};

/// Name, version and the like, as the App module reports them.
struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
};

/// How page messages reach the host: straight, or through an isolation frame.
enum class BridgePattern { Plain, Isolated };

/// Everything the shell needs from the program, built once and never changed.
struct AppContext {
    AppConfig config;
    std::shared_ptr<const PageTable> page_table;
    std::optional<DefaultWindowIcon> default_window_icon;
    PackageInfo package_info;
    BridgePattern bridge_pattern = BridgePattern::Plain;
    ShellScope shell_scope;
};

}  // namespace casement
