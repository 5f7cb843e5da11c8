// SPDX-License-Identifier: MIT
#include "app_context.h"

#include "default_window_icon.h"
#include "main_window.h"
#include "page_table.h"
#include "product.h"

namespace inkveil {

namespace {

/// Which targets a page may ask the desktop to open: mail, phone and web addresses.
constexpr std::string_view open_link_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Assembles the shell configuration from product constants: one main window, pages from ../src
// with bridge injection, the compiled-in page table, the default icon, package information and the
// open-link scope. make_config fills only the configuration record. build_app_context adds the
// parts that can fail and stops at the first failure.
casement::AppConfig make_config() {
    casement::AppConfig config;
    config.package.product_name = std::string(product_name);
    config.package.version = std::string(product_version);
    config.app.windows.push_back(main_window_definition());
    config.app.identifier = std::string(product_identifier);
    config.build.page_source = casement::PageFolder{"../src"};
    config.build.dev_page_source = casement::PageFolder{"../src"};
    config.build.bridge_injection = true;
    return config;
}

}  // namespace

std::expected<casement::AppContext, casement::Error> build_app_context() {
    casement::AppContext context;
    context.config = make_config();
    context.page_table = create_page_table();
    context.default_window_icon = default_window_icon();

    auto version = casement::parse_version(product_version);
    if (!version) return std::unexpected(version.error());
    context.package_info = casement::PackageInfo{std::string(product_name), std::move(*version), "you",
                                                 "A Casement App"};

    // The pattern is compiled once here, so a bad pattern fails the build of the context rather
    // than a later open request.
    auto pattern = casement::OpenPattern::compile(open_link_pattern);
    if (!pattern) return std::unexpected(pattern.error());
    context.shell_scope.open = std::move(*pattern);
    context.bridge_pattern = casement::BridgePattern::Plain;
    return context;
}

}  // namespace inkveil
