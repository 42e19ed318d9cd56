/*
 * Carries out the window, dialog, path and watch requests that arrive by name. run_facility picks
 * the branch, and nearly all helpers hand back an Answer that it passes to `reply`, so a helper
 * never replies itself. Malformed titles, paths and filters end a request with a failure before a
 * window or dialog is touched. The two dialogs share show_dialog, which blocks until the user is
 * done. Nothing is remembered here between requests: the window, the way to destroy it and the
 * event sender come with the context.
 */
#include "native/platform_win/facilities_win.hpp"

#include <shobjidl.h>

#include <optional>
#include <vector>

#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"
#include "native/platform_win/com_object.hpp"
#include "native/platform_win/watches_win.hpp"
#include "native/window_title.hpp"

namespace veltrin::platform {
namespace {

// Reads an argument the page may leave out. Missing, null and non-object arguments all succeed
// with no value; a value of another type is an error. Callers therefore test twice: the Result for
// the error, then the optional inside it for a value.
Result<std::optional<std::string>> optional_string(const std::string& facility,
                                                   const std::string& name,
                                                   const nlohmann::json& arguments) {
    if (!arguments.is_object()) return std::optional<std::string>();
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) {
        return fail("invalid args `" + name + "` for " + facility + ": expected a string");
    }
    return std::optional<std::string>(found->get<std::string>());
}

Answer set_title(const FacilityContext& context, const nlohmann::json& arguments) {
    auto title = take_string_arguments("set_title", {"title"}, arguments);
    if (!title) return Answer::failure(title.error());
    ::SetWindowTextW(context.window, win::to_wide(window_title(title.value()[0])).c_str());
    return Answer::success(nullptr);
}

Answer open_default(const nlohmann::json& arguments) {
    auto target = take_string_arguments("open_default", {"target"}, arguments);
    if (!target) return Answer::failure(target.error());
    const std::string& text = target.value()[0];
    // Either line-break character alone is enough to refuse the target.
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos) {
        return Answer::failure("open_default: not allowed to open \"" + text + "\"");
    }
    // ShellExecuteW returns a number dressed as a handle: above 32 means the target was launched,
    // 32 or less is a failure. Hence the cast to an integer.
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
        nullptr, L"open", win::to_wide(text).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        return Answer::failure("open_default: " + system_error_text(::GetLastError()));
    return Answer::success(nullptr);
}

// A path without a parent is answered as a failure, not as null, so the page can't mistake it for
// a folder.
Answer dirname(const nlohmann::json& arguments) {
    auto path = take_string_arguments("dirname", {"path"}, arguments);
    if (!path) return Answer::failure(path.error());
    const auto parent = parent_path(path.value()[0]);
    return parent ? Answer::success(*parent)
                  : Answer::failure("Path has no parent directory: " + path.value()[0]);
}

// The dialog's file types from the page's [{name, extensions}], kept alive for the dialog.
struct FileTypes {
    // Name and pattern alternate: the type at index n has its name at 2n and its pattern at 2n +
    // 1.
    std::vector<std::wstring> texts;
    // Holds raw pointers into `texts`. Moving a FileTypes keeps them valid; a copy's specs would
    // still point into the source's strings.
    std::vector<COMDLG_FILTERSPEC> specs;
    std::wstring first_extension;
};

// Missing or null filters give an empty FileTypes, and the dialog then keeps its own default. One
// malformed entry rejects the whole list.
Result<FileTypes> file_types(const std::string& facility, const nlohmann::json& arguments) {
    FileTypes types;
    if (!arguments.is_object() || !arguments.contains("filters") ||
        arguments["filters"].is_null()) {
        return types;
    }
    const auto& filters = arguments["filters"];
    const auto malformed =
        fail("invalid args `filters` for " + facility + ": expected a list of {name, extensions}");
    if (!filters.is_array()) return malformed;
    types.texts.reserve(filters.size() * 2);  // the specs point into these
    for (const auto& entry : filters) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("extensions") || !entry["extensions"].is_array()) {
            return malformed;
        }
        // The dialog wants one pattern string per type: the extensions "md" and "txt" become
        // "*.md;*.txt". An empty extension list becomes "*.*" below, which shows every file.
        std::wstring patterns;
        for (const auto& extension : entry["extensions"]) {
            if (!extension.is_string()) return malformed;
            if (!patterns.empty()) patterns += L";";
            patterns += L"*." + win::to_wide(extension.get<std::string>());
            if (types.first_extension.empty()) {
                types.first_extension = win::to_wide(extension.get<std::string>());
            }
        }
        types.texts.push_back(win::to_wide(entry["name"].get<std::string>()));
        types.texts.push_back(patterns.empty() ? L"*.*" : patterns);
    }
    // The specs are built only once `texts` is complete, since a growing vector moves its strings
    // and a short string's characters move with it. Two filters give four texts, paired as (0, 1)
    // and (2, 3).
    for (std::size_t i = 0; i + 1 < types.texts.size(); i += 2) {
        types.specs.push_back({types.texts[i].c_str(), types.texts[i + 1].c_str()});
    }
    return types;
}

// Shows the system's open or save dialog, modal to the main window; answers the chosen path,
// or null when cancelled.
Answer show_dialog(const FacilityContext& context, bool saving, const std::string& facility,
                   const nlohmann::json& arguments) {
    auto default_path = optional_string(facility, "defaultPath", arguments);
    if (!default_path) return Answer::failure(default_path.error());
    auto title = optional_string(facility, "title", arguments);
    if (!title) return Answer::failure(title.error());
    auto types = file_types(facility, arguments);
    if (!types) return Answer::failure(types.error());
    // A folder choice exists for the open dialog only; when saving, `directory` is not even read.
    const bool folder = !saving && arguments.is_object() && arguments.value("directory", false);

    // Both dialog interfaces derive from IFileDialog, so one pointer type serves for the set-up
    // below. COM must already be initialised on this thread, or the creation fails.
    ComPtr<IFileDialog> dialog;
    const HRESULT created =
        saving ? ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileSaveDialog, reinterpret_cast<void**>(dialog.put()))
               : ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put()));
    if (FAILED(created))
        return Answer::failure(facility + ": " +
                               system_error_text(static_cast<unsigned long>(created)));
    FILEOPENDIALOGOPTIONS options = 0;
    // The new flags are added to the dialog's own defaults, which SetOptions alone would replace.
    // FORCEFILESYSTEM limits the choice to items with a file system path, needed for the answer at
    // the end; NOCHANGEDIR keeps the process's working folder as it was.
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    if (folder) options |= FOS_PICKFOLDERS;
    if (saving) options |= FOS_OVERWRITEPROMPT;
    dialog->SetOptions(options);
    if (title.value()) dialog->SetTitle(win::to_wide(*title.value()).c_str());
    const auto& file_types_value = types.value();
    if (!folder && !file_types_value.specs.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(file_types_value.specs.size()),
                             file_types_value.specs.data());
        // A name typed without an extension gets the chosen type's first one.
        if (saving) dialog->SetDefaultExtension(file_types_value.first_extension.c_str());
    }
    // The default path is split: its parent becomes the starting folder, its last part the
    // suggested name. If the parent can't be resolved, for instance because it no longer exists,
    // only the name is set and the dialog picks the folder itself.
    if (default_path.value() && !default_path.value()->empty()) {
        const auto& path = *default_path.value();
        const auto parent = parent_path(path);
        ComPtr<IShellItem> parent_item;
        if (parent && !parent->empty() &&
            SUCCEEDED(::SHCreateItemFromParsingName(win::to_wide(*parent).c_str(), nullptr,
                                                    IID_IShellItem,
                                                    reinterpret_cast<void**>(parent_item.put())))) {
            dialog->SetFolder(parent_item.get());
        }
        if (const auto name = file_name(path)) dialog->SetFileName(win::to_wide(*name).c_str());
    }
    const HRESULT shown = dialog->Show(context.window);
    // Cancelling arrives as a failed HRESULT, so it has to be told apart before the general
    // failure check.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Answer::success(nullptr);
    if (FAILED(shown))
        return Answer::failure(facility + ": " +
                               system_error_text(static_cast<unsigned long>(shown)));
    ComPtr<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.put()))) return Answer::success(nullptr);
    // The shell allocates this string and the caller must free it, so the text is copied into
    // `answer` first.
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        return Answer::success(nullptr);
    }
    std::string answer = win::from_wide(path);
    ::CoTaskMemFree(path);
    return Answer::success(std::move(answer));
}

}  // namespace

void run_facility(const FacilityContext& context, const std::string& name,
                  const nlohmann::json& arguments, const ReplyFn& reply) {
    if (name == "set_title") return reply(set_title(context, arguments));
    // Posting returns at once; WM_CLOSE is handled later by the window's message loop, so the
    // reply doesn't wait for the outcome.
    if (name == "close_window") {
        ::PostMessageW(context.window, WM_CLOSE, 0, 0);
        return reply(Answer::success(nullptr));
    }
    if (name == "destroy_window") {
        // The reply goes out before the window is destroyed, while there is still a page to
        // receive it.
        reply(Answer::success(nullptr));
        if (context.destroy) context.destroy();
        return;
    }
    if (name == "open_default") return reply(open_default(arguments));
    if (name == "dirname") return reply(dirname(arguments));
    if (name == "open_dialog") return reply(show_dialog(context, false, name, arguments));
    if (name == "save_dialog") return reply(show_dialog(context, true, name, arguments));
    if (name == "watch_file") return reply(watch_file(arguments, context.emit));
    if (name == "watch_folders") return reply(watch_folders(arguments, context.emit));
    reply(Answer::failure(name + " not allowed: the page may not use this facility"));
}

}  // namespace veltrin::platform
