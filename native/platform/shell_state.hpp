#pragma once

// The running shell's GTK and WebKit objects, shared by the platform files only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "native/commands.hpp"
#include "native/kept_events.hpp"
#include "native/platform/gobject_ptr.hpp"
#include "native/platform/shell.hpp"

namespace veltrin::platform {

class Shell final : public ShellControl {
public:
    explicit Shell(const ShellConfig& config) : config(config) {}

    void present_main_window() override;
    void emit_event(const std::string& name, const nlohmann::json& payload) override;
    void deliver_event(const std::string& name, const nlohmann::json& payload) override;
    // The page's bridge listens to `name` from now on: sends what was kept for it.
    void page_listens(const std::string& name);

    // Runs a page script that calls the bridge's dispatcher; `done` (optional) receives
    // whether a listener prevented the event's default, or nullopt when the page could not
    // be reached.
    void dispatch_to_page(const std::string& name, const nlohmann::json& payload,
                          std::function<void(std::optional<bool>)> done);

    const ShellConfig& config;
    GtkApplication* application = nullptr;  // owned by run_shell
    GtkWindow* window = nullptr;            // owned by GTK while it exists
    WebKitWebView* view = nullptr;          // a child of the window
    bool automation = false;
    bool close_request_pending = false;
    // The close request's wait for the page (close_guard.cpp).
    guint close_timer = 0;
    bool close_unanswered = false;
    GtkWidget* close_dialog = nullptr;
    // The window was closed without the page letting its document go: the user closed a
    // page that did not answer, or the page could not be reached.
    bool forced_close = false;
    bool window_built = false;
    // The navigation guard lets the entry page load once, and again only for a restart of
    // the page after its web process ended (web_guards.cpp, app_shell.cpp).
    bool entry_loaded = false;
    bool page_restart_allowed = false;
    // Events kept until the page listens to them (deliver_event).
    KeptEvents kept_events;
    // The window's key events held until the page takes keys (key_hold.cpp).
    bool page_takes_keys = false;
    std::vector<std::unique_ptr<GdkEvent, decltype(&gdk_event_free)>> held_keys;
};

// Runs `task` on the main thread: at once when called there, otherwise from the main loop.
void run_on_main_thread(std::function<void()> task);

// The answer a page request is owed. Exactly one answer is sent: a request dropped without
// one is answered with an error, so the page's promise always settles.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Main thread only.
    void answer(const Answer& answer);

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// A thread-safe reply function for the router: the answer travels to the main thread.
ReplyFn reply_function(std::shared_ptr<PendingReply> pending);

// Holds the window's key events from now until the page takes keys (key_hold.cpp).
void install_key_hold(Shell& shell);
// The page takes keys from now on: the held key events go to the window again, in order.
void take_held_keys(Shell& shell);
// The page is loaded anew: key events are held again until it takes them.
void hold_keys_again(Shell& shell);

// Installs the asset scheme on the context.
void install_asset_scheme(WebKitWebContext* context, Shell& shell);

// Installs the scheme that serves the document's image files (image_scheme.cpp).
void install_image_scheme(WebKitWebContext* context);

// Installs the page's message channel and the scripts that run before the page's own.
void install_channel(WebKitUserContentManager* manager, Shell& shell);

// Keeps the view on the app's own page and keeps outside drops away from it.
void install_web_guards(WebKitWebView* view, Shell& shell);

// Sends the page the event "print-ended" whenever a print operation of the view has
// ended, printed or cancelled.
void install_print_end_notice(WebKitWebView* view, Shell& shell);
// The window's delete-event: hands the close request to the page, and asks natively
// whether to close anyway once the page has left it unanswered for 5 seconds.
gboolean handle_close_request(Shell& shell);
// Stops waiting for the page's answer to a close request (the window is going away).
void forget_close_request(Shell& shell);

// Shows only editing entries in the view's context menu, and only in editable text.
void install_menu_guard(WebKitWebView* view);

// Refuses files dragged in from other programs; text and web links drop as usual.
void install_drop_guard(WebKitWebView* view);

// Loads the page again after its web process ended; the page restores the document from
// its recovery copy (app_shell.cpp).
void restart_page(Shell& shell);

// Answers one facility request of the page (window, dialogs, default application, paths).
void handle_facility(Shell& shell, const std::string& name, const nlohmann::json& arguments,
                     std::shared_ptr<PendingReply> pending);

// The "watch_file" facility: watches the file the page names ({path}, null to stop) and sends
// it a "file-changed" event for every change made on disk (native/platform/file_watch.cpp).
void watch_file(Shell& shell, const nlohmann::json& arguments,
                const std::shared_ptr<PendingReply>& pending);

// The "watch_folders" facility: watches exactly the folders the page names ({paths: [...]})
// and sends it a "folder-changed" event when a folder's entries change (folder_watch.cpp).
void watch_folders(Shell& shell, const nlohmann::json& arguments,
                   const std::shared_ptr<PendingReply>& pending);

// Hands a URI or a path to the desktop's default application; `done` (optional) receives
// the outcome, the error being GLib's message.
void open_with_default_application(const std::string& target,
                                   std::function<void(Result<Nothing>)> done);

}  // namespace veltrin::platform
