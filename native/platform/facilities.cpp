// The shell facilities the page may use besides the commands: the main window (title, close
// request, destruction), native file dialogs, the default application, the folder part
// of a path, and the page's word that it listens to an event or takes keys. Any other
// facility name is refused.

#include <algorithm>
#include <map>
#include <utility>

#include "native/file_filter.hpp"
#include "native/files/path_rules.hpp"
#include "native/platform/shell_state.hpp"
#include "native/utf8.hpp"
#include "native/window_title.hpp"

namespace veltrin::platform {

namespace {

using Pending = std::shared_ptr<PendingReply>;
using FacilityHandler = void (*)(Shell&, const nlohmann::json&, const Pending&);

// A string argument, or the argument error for the facility.
Result<std::string> string_argument(const std::string& facility, const std::string& name,
                                    const nlohmann::json& arguments) {
    // Asks for a single name, so on success front() is the value of that argument.
    auto taken = take_string_arguments(facility, {name}, arguments);
    if (!taken) return fail(taken.error());
    return std::move(taken).value().front();
}

// An optional string argument: absent or null gives nullopt.
Result<std::optional<std::string>> optional_string_argument(const std::string& facility,
                                                            const std::string& name,
                                                            const nlohmann::json& arguments) {
    // The order matters: contains needs an object to find anything, and indexing a const object
    // with an absent key is undefined in nlohmann::json.
    if (!arguments.is_object() || !arguments.contains(name) || arguments[name].is_null()) {
        return std::optional<std::string>();
    }
    // A value that is present but not a string is an error, not nullopt, so a caller can tell a
    // wrong argument from a missing one.
    auto value = string_argument(facility, name, arguments);
    if (!value) return fail(value.error());
    return std::optional<std::string>(std::move(value).value());
}

void set_title(Shell& shell, const nlohmann::json& arguments, const Pending& pending) {
    auto title = string_argument("set_title", "title", arguments);
    if (!title) return pending->answer(Answer::failure(title.error()));
    if (shell.window != nullptr) {
        gtk_window_set_title(shell.window, window_title(title.value()).c_str());
    }
    pending->answer(Answer::success(nullptr));
}

void close_window(Shell& shell, const nlohmann::json&, const Pending& pending) {
    // Answered first, while the view that receives the answer still exists. Success means only
    // that the request was raised; the page's guard or the user may still keep the window open.
    pending->answer(Answer::success(nullptr));
    // Raises the ordinary close request, which the page's close guard sees.
    if (shell.window != nullptr) gtk_window_close(shell.window);
}

// Destroys the window without raising a close request, so neither the page's close guard nor the
// unanswered timer takes part. The answer goes first because the page may go with the window.
void destroy_window(Shell& shell, const nlohmann::json&, const Pending& pending) {
    pending->answer(Answer::success(nullptr));
    if (shell.window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

// The page's bridge has its first listener for an event: what was kept for it comes now.
void listen(Shell& shell, const nlohmann::json& arguments, const Pending& pending) {
    auto event = string_argument("listen", "event", arguments);
    if (!event) return pending->answer(Answer::failure(event.error()));
    pending->answer(Answer::success(nullptr));
    shell.page_listens(event.value());
}

// The page's first script keeps keys from now on: the keys held since the window appeared
// are given to it.
void take_keys(Shell& shell, const nlohmann::json&, const Pending& pending) {
    pending->answer(Answer::success(nullptr));
    take_held_keys(shell);
}

// Also serves the clicks that the channel's injected link script posts; that script ignores a
// failure, so the error texts matter only to other callers in the page.
void open_default(Shell&, const nlohmann::json& arguments, const Pending& pending) {
    auto target = string_argument("open_default", "target", arguments);
    if (!target) return pending->answer(Answer::failure(target.error()));
    const auto& text = target.value();
    // Refuses an empty target and one with a line break: "a\nb" fails here and never reaches the
    // default application.
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos) {
        return pending->answer(
            Answer::failure("open_default: not allowed to open \"" + text + "\""));
    }
    // The outcome arrives through a callback, whose copy of pending keeps the reply open until
    // then.
    open_with_default_application(text, [pending](Result<Nothing> outcome) {
        pending->answer(outcome ? Answer::success(nullptr) : Answer::failure(outcome.error()));
    });
}

void dirname(Shell&, const nlohmann::json& arguments, const Pending& pending) {
    auto path = string_argument("dirname", "path", arguments);
    if (!path) return pending->answer(Answer::failure(path.error()));
    // No parent is an error, while a parent that is an empty string is still a success and reaches
    // the page as "".
    const auto parent = parent_path(path.value());
    pending->answer(parent ? Answer::success(*parent)
                           : Answer::failure("Path has no parent directory: " + path.value()));
}

// Where a filter of a dialog keeps its first extension, the one a typed name without
// extension gets on saving.
constexpr const char* kFilterExtension = "veltrin-first-extension";

// Adds the page's filters ([{name, extensions: [...]}]); malformed entries are an error.
Result<Nothing> add_filters(GtkFileChooser* chooser, const std::string& facility,
                            const nlohmann::json& arguments) {
    if (!arguments.is_object() || !arguments.contains("filters") ||
        arguments["filters"].is_null()) {
        return Nothing{};
    }
    const auto& filters = arguments["filters"];
    const auto malformed =
        fail("invalid args `filters` for " + facility + ": expected a list of {name, extensions}");
    if (!filters.is_array()) return malformed;
    for (const auto& entry : filters) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("extensions") || !entry["extensions"].is_array()) {
            return malformed;
        }
        GtkFileFilter* filter = gtk_file_filter_new();  // the chooser takes the floating ref
        gtk_file_filter_set_name(filter, entry["name"].get<std::string>().c_str());
        const auto& extensions = entry["extensions"];
        if (!extensions.empty() && extensions.front().is_string()) {
            g_object_set_data_full(G_OBJECT(filter), kFilterExtension,
                                   g_strdup(extensions.front().get<std::string>().c_str()), g_free);
        }
        for (const auto& extension : entry["extensions"]) {
            if (!extension.is_string()) {
                g_object_ref_sink(filter);
                g_object_unref(filter);
                return malformed;
            }
            gtk_file_filter_add_pattern(
                filter, any_case_extension_pattern(extension.get<std::string>()).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    return Nothing{};
}

// Keeps a native dialog and the page's reply together while the dialog is open. GTK does not keep
// a GtkFileChooserNative alive by itself, so this reference has to last until the response.
struct DialogRequest {
    GObjectPtr<GtkFileChooserNative> dialog;
    Pending pending;
};

// The first extension of the filter chosen in the dialog, or "" without one.
std::string chosen_extension(GtkFileChooser* chooser) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    const auto* extension =
        filter != nullptr
            ? static_cast<const char*>(g_object_get_data(G_OBJECT(filter), kFilterExtension))
            : nullptr;
    return extension != nullptr ? extension : "";
}

// The dialog asked about replacing the name as typed; a name completed with an extension
// may name another file that exists, and replacing that one is asked here, as the dialog
// would have.
bool may_replace(GtkNativeDialog* dialog, const std::string& path) {
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return true;
    GCharPtr name(g_path_get_basename(path.c_str()));
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    GtkWidget* question = gtk_message_dialog_new(
        gtk_native_dialog_get_transient_for(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "A file named \u201C%s\u201D already exists. Do you want to replace it?",
        name.get());
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        "The file already exists in \u201C%s\u201D. Replacing it will overwrite its contents.",
        folder.get());
    gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
    const bool replace = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    return replace;
}

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
    std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        auto* chooser = GTK_FILE_CHOOSER(request->dialog.get());
        GCharPtr path(gtk_file_chooser_get_filename(chooser));
        if (path) {
            std::string chosen = path.get();
            if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
                const auto completed = with_default_extension(chosen, chosen_extension(chooser));
                if (completed != chosen && !may_replace(native, completed)) {
                    // Back to the dialog, with the completed name to change.
                    GCharPtr name(g_path_get_basename(completed.c_str()));
                    gtk_file_chooser_set_current_name(chooser, name.get());
                    gtk_native_dialog_show(native);
                    static_cast<void>(request.release());  // still the response handler's
                    return;
                }
                chosen = completed;
            }
            answer = to_utf8_lossy(chosen);
        }
    }
    g_signal_handlers_disconnect_by_data(request->dialog.get(), request.get());
    request->pending->answer(Answer::success(std::move(answer)));
}

void show_dialog(Shell& shell, GtkFileChooserAction action, const std::string& facility,
                 const nlohmann::json& arguments, const Pending& pending) {
    auto default_path = optional_string_argument(facility, "defaultPath", arguments);
    if (!default_path) return pending->answer(Answer::failure(default_path.error()));
    // The dialog's own title ("Open", "Save As", ...), as the page names what it is for.
    auto title = optional_string_argument(facility, "title", arguments);
    if (!title) return pending->answer(Answer::failure(title.error()));

    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    auto request = std::make_unique<DialogRequest>(
        DialogRequest{GObjectPtr<GtkFileChooserNative>(gtk_file_chooser_native_new(
                          title.value() ? title.value()->c_str() : nullptr, shell.window, action,
                          saving ? "_Save" : "_Open", "_Cancel")),
                      pending});
    auto* chooser = GTK_FILE_CHOOSER(request->dialog.get());
    if (auto added = add_filters(chooser, facility, arguments); !added) {
        return pending->answer(Answer::failure(added.error()));
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(request->dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (default_path.value() && !default_path.value()->empty()) {
        const auto& path = *default_path.value();
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        } else if (saving) {
            const auto parent = parent_path(path);
            const auto name = file_name(path);
            if (parent && !parent->empty())
                gtk_file_chooser_set_current_folder(chooser, parent->c_str());
            if (name) gtk_file_chooser_set_current_name(chooser, name->c_str());
        }
    }
    g_signal_connect(request->dialog.get(), "response", G_CALLBACK(on_dialog_response),
                     request.get());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(request->dialog.get()));
    static_cast<void>(request.release());  // owned by the response handler from here on
}

void open_dialog(Shell& shell, const nlohmann::json& arguments, const Pending& pending) {
    // The object check comes first because value() throws on any other JSON type. A missing
    // directory flag means picking a file.
    const bool folder = arguments.is_object() && arguments.value("directory", false);
    show_dialog(shell,
                folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                "open_dialog", arguments, pending);
}

void save_dialog(Shell& shell, const nlohmann::json& arguments, const Pending& pending) {
    show_dialog(shell, GTK_FILE_CHOOSER_ACTION_SAVE, "save_dialog", arguments, pending);
}

const std::map<std::string, FacilityHandler>& facility_table() {
    static const std::map<std::string, FacilityHandler> kTable{
        {"set_title", set_title},
        {"close_window", close_window},
        {"destroy_window", destroy_window},
        {"open_default", open_default},
        {"dirname", dirname},
        {"open_dialog", open_dialog},
        {"save_dialog", save_dialog},
        {"watch_file", watch_file},
        {"watch_folders", watch_folders},
        {"listen", listen},
        {"take_keys", take_keys},
    };
    return kTable;
}

}  // namespace

// Runs the handler on the thread of the caller, which for page messages is the main thread, so
// handlers may use GTK directly. If a handler drops pending without answering, the PendingReply
// destructor reports the request as dropped.
void handle_facility(Shell& shell, const std::string& name, const nlohmann::json& arguments,
                     std::shared_ptr<PendingReply> pending) {
    const auto& table = facility_table();
    const auto found = table.find(name);
    if (found == table.end()) {
        pending->answer(Answer::failure(name + " not allowed: the page may not use this facility"));
        return;
    }
    found->second(shell, arguments, pending);
}

}  // namespace veltrin::platform
