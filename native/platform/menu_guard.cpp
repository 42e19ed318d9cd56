// The web view's own context menu: WebKit's default one offers Back, Forward, Stop and Reload,
// and a reload would empty the editor without a question. In editable text only the editing
// entries are kept; everywhere else no menu is shown (the page shows its own menus where it
// has them, and those never reach this signal).

#include <algorithm>
#include <array>
#include <vector>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

bool is_editing_action(WebKitContextMenuAction action) {
    static constexpr std::array kKept{
        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    };
    return std::find(kKept.begin(), kKept.end(), action) != kKept.end();
}

// Keeps the editing entries, and separators only between two kept groups.
void keep_editing_entries(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> items;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        items.push_back(static_cast<WebKitContextMenuItem*>(node->data));
    }
    bool kept_since_separator = false;
    WebKitContextMenuItem* pending_separator = nullptr;
    for (auto* item : items) {
        if (webkit_context_menu_item_is_separator(item)) {
            if (pending_separator != nullptr || !kept_since_separator) {
                webkit_context_menu_remove(menu, item);
            } else {
                pending_separator = item;
                kept_since_separator = false;
            }
            continue;
        }
        if (is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            kept_since_separator = true;
            pending_separator = nullptr;
        } else {
            webkit_context_menu_remove(menu, item);
        }
    }
    if (pending_separator != nullptr) webkit_context_menu_remove(menu, pending_separator);
}

// WebKit names the entry that adds a word to the personal dictionary "Learn Spelling"; the
// menu offers it under the name desktop editors give it.
void name_dictionary_entry(WebKitContextMenu* menu) {
    gint position = 0;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr;
         node = node->next, ++position) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (webkit_context_menu_item_get_stock_action(item) !=
            WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING) {
            continue;
        }
        // The menu takes the new item's floating reference.
        webkit_context_menu_insert(
            menu,
            webkit_context_menu_item_new_from_stock_action_with_label(
                WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "Add to Dictionary"),
            position);
        webkit_context_menu_remove(menu, item);
        return;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;  // no menu at all
    keep_editing_entries(menu);
    name_dictionary_entry(menu);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void install_menu_guard(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace veltrin::platform
