// The desktop shell: one GtkApplication per user session, one main window holding the web
// view with the built-in page, and the hooks that tie window events to the page.

#include <cstdlib>
#include <iostream>
#include <memory>

#include "native/platform/desktop_identity.hpp"
#include "native/platform/instance_probe.hpp"
#include "native/platform/shell_state.hpp"
#include "native/platform/spelling.hpp"
#include "native/platform/web_settings.hpp"
#include "native/utf8.hpp"

namespace veltrin::platform {

namespace {

constexpr const char* kEntryUri = "veltrin://localhost/index.html";
constexpr const char* kAutomationOption = "--automation";

void on_window_destroy(GtkWidget*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    forget_close_request(shell);
    shell.held_keys.clear();
    shell.window = nullptr;
    shell.view = nullptr;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    return handle_close_request(*static_cast<Shell*>(data));
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    std::cerr << "veltrin: the page's web process ended ("
              << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") << ")\n";
    restart_page(*static_cast<Shell*>(data));
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (shell.window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->view;
}

// WebDriver drives the main view: tell the driver who we are and hand it that view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "veltrin");
    webkit_application_info_set_version(info, shell.config.version_major,
                                        shell.config.version_minor, shell.config.version_micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &shell);
}

void build_main_window(Shell& shell) {
    const auto& config = shell.config;
    apply_desktop_identity(config.application_id);
    follow_desktop_color_scheme();
    shell.window_built = true;
    shell.window = GTK_WINDOW(gtk_application_window_new(shell.application));
    gtk_window_set_title(shell.window, config.title.c_str());
    gtk_window_set_default_size(shell.window, config.width, config.height);
    gtk_window_set_resizable(shell.window, TRUE);

    // Ephemeral: the program keeps no state between runs, not even web storage.
    GObjectPtr<WebKitWebContext> context(new_editor_web_context());
    if (shell.automation) {
        webkit_web_context_set_automation_allowed(context.get(), TRUE);
        g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started),
                         &shell);
    }
    install_asset_scheme(context.get(), shell);
    install_image_scheme(context.get());
    enable_spell_checking(context.get());

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    install_channel(content.get(), shell);

    shell.view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
        "is-controlled-by-automation", shell.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
    apply_editor_settings(settings);
    install_web_guards(shell.view, shell);
    install_print_end_notice(shell.view, shell);
    g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
    g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     &shell);

    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    install_key_hold(shell);
    g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), &shell);

    webkit_web_view_load_uri(shell.view, kEntryUri);
    gtk_widget_show_all(GTK_WIDGET(shell.window));
    gtk_window_present(shell.window);
}

std::vector<std::string> command_line_arguments(GApplicationCommandLine* command_line) {
    int count = 0;
    GStrvPtr arguments(g_application_command_line_get_arguments(command_line, &count));
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(to_utf8_lossy(arguments.get()[i]));
    return out;
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (!g_application_command_line_get_is_remote(command_line)) {
        if (shell.window == nullptr) build_main_window(shell);
        return 0;
    }
    // A later start of the program: it exits with this status once we return.
    const char* cwd = g_application_command_line_get_cwd(command_line);
    if (shell.config.on_second_launch) {
        shell.config.on_second_launch(shell, command_line_arguments(command_line),
                                      cwd != nullptr ? to_utf8_lossy(cwd) : std::string());
    }
    return 0;
}

}  // namespace

// A page that keeps ending at once (a document too large for memory, say) is not started
// over and over: after three restarts within a minute the window stays empty.
void restart_page(Shell& shell) {
    constexpr gint64 kWindowMicroseconds = 60 * G_USEC_PER_SEC;
    constexpr int kMaxRestarts = 3;
    static gint64 window_start = 0;
    static int restarts = 0;
    if (shell.view == nullptr) return;
    const gint64 now = g_get_monotonic_time();
    if (now - window_start > kWindowMicroseconds) {
        window_start = now;
        restarts = 0;
    }
    if (++restarts > kMaxRestarts) {
        std::cerr << "veltrin: the page ended again; it is not started another time\n";
        return;
    }
    shell.page_restart_allowed = true;
    // The page loaded again listens to nothing and keeps no keys until it says so.
    shell.kept_events.page_loading();
    hold_keys_again(shell);
    webkit_web_view_load_uri(shell.view, kEntryUri);
}

void Shell::present_main_window() {
    if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED)) {
        return;  // never restore or show it
    }
    gtk_window_present(window);
}

Result<int> run_shell(const ShellConfig& config, int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == kAutomationOption) automation = true;
    }
    choose_script_tiers();
    // A later start hands its command line to the running instance and exits: it needs no
    // display, so GTK is set up only when no instance runs (or when that cannot be told).
    const bool hand_over = !automation && instance_is_running(config.application_id);
    if (!hand_over && !gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        return fail(std::string("cannot open display: ") + (display != nullptr ? display : ""));
    }

    GObjectPtr<GtkApplication> application(
        gtk_application_new(config.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    if (automation) {
        // A driven copy takes the single-instance role when it is free, so later starts
        // reach it; it never hands itself over to a copy that already runs.
        GErrorOut ignored;
        if (g_application_register(G_APPLICATION(application.get()), nullptr, ignored.out()) &&
            g_application_get_is_remote(G_APPLICATION(application.get()))) {
            application.reset(gtk_application_new(
                config.application_id.c_str(),
                static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                               G_APPLICATION_NON_UNIQUE)));
        }
    }
    Shell shell(config);
    shell.automation = automation;
    shell.application = application.get();
    g_signal_connect(application.get(), "command-line", G_CALLBACK(on_command_line), &shell);
    if (config.connect_events) {
        config.connect_events([&shell](const std::string& name, nlohmann::json payload) {
            run_on_main_thread(
                [&shell, name, payload = std::move(payload)] { shell.emit_event(name, payload); });
        });
    }
    const int status = g_application_run(G_APPLICATION(application.get()), argc, argv);
    if (config.connect_events) config.connect_events({});
    if (shell.window_built && !shell.forced_close && config.on_clean_exit) config.on_clean_exit();
    return status;
}

}  // namespace veltrin::platform
