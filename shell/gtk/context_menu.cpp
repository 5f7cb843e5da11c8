// SPDX-License-Identifier: MIT
#include "context_menu.h"

#include <algorithm>
#include <vector>

#include "shell/core/callback_guard.h"

namespace casement::gtk {

namespace {

// True only for the four stock actions that save a link, image, video or audio track to disk.
bool only_downloads(WebKitContextMenuAction action) {
    static constexpr WebKitContextMenuAction downloads[] = {
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
    };
    return std::ranges::find(downloads, action) != std::end(downloads);
}

void remove_download_items(WebKitContextMenu* menu) {
    // The list belongs to the menu and changes as items go: collect first, remove after.
    std::vector<WebKitContextMenuItem*> downloads;
    // An item whose own action is a download is removed whole, submenu and all; only other items
    // are searched for a submenu.
    for (auto* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
        if (only_downloads(webkit_context_menu_item_get_stock_action(item))) {
            downloads.push_back(item);
        } else if (auto* submenu = webkit_context_menu_item_get_submenu(item)) {
            remove_download_items(submenu);
        }
    }
    // Removal waits until the walk ends, so the list being walked is not changed under it.
    for (auto* item : downloads) webkit_context_menu_remove(menu, item);
}

}  // namespace

// The handler stays connected only while the caller keeps the returned guard; dropping it
// disconnects it and menus keep their download items again.
glib::SignalGuard leave_out_download_items(WebKitWebView* view) {
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // needs.
    auto on_menu = +[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       gpointer) -> gboolean {
        guard_callback([&] { remove_download_items(menu); });
        // FALSE lets the engine go on and show the menu as edited.
        return FALSE;
    };
    return {view, g_signal_connect(view, "context-menu", G_CALLBACK(on_menu), nullptr)};
}

}  // namespace casement::gtk
