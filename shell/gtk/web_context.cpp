// SPDX-License-Identifier: MIT
#include "web_context.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "download_refusal.h"
#include "page_scheme.h"

namespace casement::gtk {

namespace {

/// The user's first locale as a language tag ("de_DE.UTF-8" gives "de-DE"); empty for C/POSIX.
std::string preferred_language() {
    // The first entry comes from the highest-priority locale variable that is set.
    const auto* const* names = g_get_language_names();
    if (!names || !names[0]) return {};
    std::string name = names[0];
    // This cuts the codeset and the modifier: "de_DE.UTF-8" gives "de_DE" and "sr_RS@latin" gives
    // "sr_RS".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    for (auto& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

}  // namespace

std::expected<std::string, Error> prepare_profile_folder(const std::string& identifier) {
    std::string folder = std::string(g_get_user_data_dir()) + "/" + identifier;
    // The mode 0700 leaves the folder to its user alone. An existing folder also returns 0.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        // errno is saved at once, since building the message could overwrite it.
        const int error = errno;
        return std::unexpected(Error{ErrorKind::Io, "the profile folder " + folder +
                                                        " could not be created: " + std::strerror(error)});
    }
    return folder;
}

glib::Ref<WebKitWebContext> create_web_context(const std::string& profile_folder,
                                               std::shared_ptr<const PageTable> table) {
    // Data and cache share the one folder.
    auto manager = glib::Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", profile_folder.c_str(), "base-cache-directory", profile_folder.c_str(),
        nullptr));
    auto context = glib::Ref<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    // The pages are local and few: no page cache or memory cache of other sites is worth keeping.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (const auto language = preferred_language(); !language.empty()) {
        // WebKit takes a NULL-terminated list, and `language` lives to the end of the `if`, past
        // the call.
        const char* languages[] = {language.c_str(), nullptr};
        webkit_web_context_set_preferred_languages(context.get(), languages);
    }
    register_page_scheme(context.get(), std::move(table));
    refuse_downloads(context.get());
    return context;
}

}  // namespace casement::gtk
