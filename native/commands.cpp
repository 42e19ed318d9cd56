/*
 * Builds the table of commands the page can call and routes one named call to its handler. A
 * call's JSON arguments become a flat list of strings, which the handler reads by position, and
 * its result or error goes back through the reply function as an Answer. Synchronous commands
 * answer before routing returns; asynchronous ones are handed to the task runner and answer from
 * there. The handlers are thin: they call the file, search, export and recovery functions and
 * shape what those return into JSON. The two folder search commands also share one atomic number,
 * through which a newer search stops older ones.
 */
#include "native/commands.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "native/export/export_pandoc.hpp"
#include "native/files/file_identity.hpp"
#include "native/files/folder_search.hpp"
#include "native/files/list_dir.hpp"
#include "native/files/markdown_tree.hpp"
#include "native/files/path_ops.hpp"
#include "native/files/read_save.hpp"
#include "native/recovery/recovery_store.hpp"
#include "native/startup_file.hpp"

namespace veltrin {

namespace {

// Gives the type word for the argument errors below. The library's three number kinds share one
// word, and kinds that JSON text cannot express, such as binary, fall to the default.
std::string json_type_name(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "number";
        case nlohmann::json::value_t::string:
            return "string";
        case nlohmann::json::value_t::array:
            return "array";
        case nlohmann::json::value_t::object:
            return "object";
        default:
            return "unknown";
    }
}

// Adapts the typed result of a file or recovery function to what a handler returns. An error
// passes through unchanged, and a success without a value becomes JSON null, so the page still
// gets an answer.
template <typename T>
Result<nlohmann::json> to_json(Result<T> result) {
    if (!result) return fail(result.error());
    // The choice is made at compile time, so no JSON conversion has to exist for Nothing.
    if constexpr (std::is_same_v<T, Nothing>) {
        return nlohmann::json(nullptr);
    } else {
        return nlohmann::json(std::move(result).value());
    }
}

// The listing as the page reads it: keys in the order name, path, is_dir.
Result<nlohmann::ordered_json> listing_to_json(Result<std::vector<DirEntry>> listed) {
    if (!listed) return fail(listed.error());
    // Made an array explicitly: a default-constructed value is null, and an empty folder would
    // then answer null instead of [].
    auto entries = nlohmann::ordered_json::array();
    // The rows take over the entries' strings, so the listing must not be read again after this
    // loop.
    for (auto& entry : std::move(listed).value()) {
        nlohmann::ordered_json row;
        row["name"] = std::move(entry.name);
        row["path"] = std::move(entry.path);
        row["is_dir"] = entry.is_dir;
        entries.push_back(std::move(row));
    }
    return entries;
}

// Every Markdown file under a folder, for the quick open palette.
Result<nlohmann::ordered_json> markdown_listing_to_json(Result<MarkdownListing> listed) {
    if (!listed) return fail(listed.error());
    auto files = nlohmann::ordered_json::array();
    // Moves the path strings out of the listing in place. The truncated flag read further down is
    // a separate member and is not affected.
    for (auto& file : listed.value().files) {
        nlohmann::ordered_json row;
        row["path"] = std::move(file.path);
        row["relative"] = std::move(file.relative);
        files.push_back(std::move(row));
    }
    nlohmann::ordered_json answer;
    answer["files"] = std::move(files);
    answer["truncated"] = listed.value().truncated;
    answer["limit"] = kMarkdownListLimit;
    return answer;
}

// Builds plain json, which sorts its keys by name, unlike the ordered rows of the listings, so a
// reader must not rely on key order here. The batch is const, so its strings are copied.
nlohmann::json file_matches_to_json(const std::vector<FileMatches>& batch) {
    auto files = nlohmann::json::array();
    for (const auto& file : batch) {
        auto matches = nlohmann::json::array();
        for (const auto& match : file.matches) {
            matches.push_back({{"line", match.line},
                               {"column", match.column},
                               {"length", match.length},
                               {"text", match.text},
                               {"from", match.from},
                               {"to", match.to}});
        }
        files.push_back({{"path", file.path},
                         {"relative", file.relative},
                         {"order", file.order},
                         {"matches", std::move(matches)}});
    }
    return files;
}

// The search id as a number: searches are numbered by the page in the order it starts them.
std::optional<std::uint64_t> search_number(const std::string& id) {
    // Checking for digits first matters because stoull would also take leading spaces and a sign,
    // and would wrap "-1" to a huge number that cancels everything. Eighteen digits reach at most
    // 999,999,999,999,999,999, well inside 64 bits, so the conversion cannot overflow and throw.
    if (id.empty() || id.size() > 18 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoull(id);
}

// Raises `latest` to `number` unless it is higher already.
void raise_to(std::atomic<std::uint64_t>& latest, std::uint64_t number) {
    // A failed exchange reloads `seen`, so the test runs again on the current value. Raising 5 to
    // 7 while another thread stores 9: the exchange fails, `seen` becomes 9, and the loop ends
    // with 9 kept. The number therefore never goes down.
    for (auto seen = latest.load(); seen < number && !latest.compare_exchange_weak(seen, number);) {
    }
}

// The folder search's rows. A search streams its matches as "folder-search-results" events
// ({id, files: [{path, relative, order, matches: [{line, column, length, text, from,
// to}]}]}) and answers its totals when it ends. `id` is a decimal number, higher for each
// search the page starts: a search with a higher id, or cancel_folder_search with one,
// cancels every search of a lower id, whichever worker took it first. `options` holds the
// words "case" (match case) and "word" (whole word).
std::vector<Command> folder_search_commands(EventSink events) {
    using Args = std::vector<std::string>;
    // Shared ownership, because both handlers capture it and route_command copies a handler into
    // its task: all the copies must see the same number. Each table built gets a number of its
    // own.
    const auto latest = std::make_shared<std::atomic<std::uint64_t>>(0);
    Command search{"search_folder",
                   {"id", "root", "query", "options"},
                   CommandMode::asynchronous,
                   [events, latest](const Args& a) -> Result<nlohmann::ordered_json> {
                       const auto number = search_number(a[0]);
                       if (!number) return fail("invalid search id " + a[0]);
                       // Raised before the search starts, so that older ones find themselves
                       // outdated at their next check. If search 4 reaches its worker after search
                       // 5, the number stays 5 and search 4 is cancelled the first time it asks.
                       // This also comes before the event sink is checked, so a call that fails
                       // there still cancels lower ids.
                       raise_to(*latest, *number);
                       if (!events) return fail("Searching a folder is not available here yet");
                       FolderSearchOptions options;
                       // A substring test, so the separator between the words does not matter:
                       // "case word" and "word,case" both switch on both options.
                       options.match.match_case = a[3].find("case") != std::string::npos;
                       options.match.whole_word = a[3].find("word") != std::string::npos;
                       const std::string& id = a[0];
                       auto totals = search_folder(
                           a[1], a[2], options,
                           [&](std::vector<FileMatches> batch) {
                               // Sent while the search is still running, ahead of the command's
                               // own answer. The id goes back exactly as the page wrote it, so
                               // results can be matched to their search.
                               events("folder-search-results",
                                      {{"id", id}, {"files", file_matches_to_json(batch)}});
                           },
                           [&] { return latest->load() > *number; });
                       if (!totals) return fail(totals.error());
                       const auto& t = totals.value();
                       nlohmann::ordered_json answer;
                       answer["files"] = t.files;
                       answer["matchedFiles"] = t.matched_files;
                       answer["matches"] = t.matches;
                       answer["limited"] = t.limited;
                       answer["listingTruncated"] = t.listing_truncated;
                       // Cancellation is part of a successful answer, not an error, so the counts
                       // beside it may cover only part of the folder.
                       answer["cancelled"] = t.cancelled;
                       return answer;
                   }};
    // Synchronous, so the number is raised at once instead of waiting behind tasks already given
    // to the runner.
    Command cancel{"cancel_folder_search",
                   {"id"},
                   CommandMode::synchronous,
                   [latest](const Args& a) -> Result<nlohmann::ordered_json> {
                       const auto number = search_number(a[0]);
                       if (!number) return fail("invalid search id " + a[0]);
                       // A search stops only when the number is strictly higher than its own id.
                       // Cancelling with "7" stops search 6 but leaves 7 running; it takes "8" to
                       // stop 7.
                       raise_to(*latest, *number);
                       return nlohmann::ordered_json(nullptr);
                   }};
    return {std::move(search), std::move(cancel)};
}

// Required values come first and optional ones follow, each in declared order: with two required
// names, the first optional one is always a[2]. The first argument error is answered without
// calling the handler, and required arguments are checked before optional ones.
Answer run_handler(const Command& command, const nlohmann::json& arguments) {
    auto taken = take_string_arguments(command.name, command.arguments, arguments);
    if (!taken) return Answer::failure(taken.error());
    auto optional =
        take_optional_string_arguments(command.name, command.optional_arguments, arguments);
    if (!optional) return Answer::failure(optional.error());
    auto values = std::move(taken).value();
    for (auto& value : optional.value()) values.push_back(std::move(value));
    auto result = command.handler(values);
    if (!result) return Answer::failure(result.error());
    return Answer::success(std::move(result).value());
}

}  // namespace

// Returns the values in the order of `names`, whatever their order in the JSON, and fails at the
// first one missing or not a string. Keys not asked for are ignored. Arguments that are not an
// object count as lacking every key, yet a command without names accepts even those.
Result<std::vector<std::string>> take_string_arguments(const std::string& command,
                                                       const std::vector<std::string>& names,
                                                       const nlohmann::json& arguments) {
    std::vector<std::string> values;
    values.reserve(names.size());
    for (const auto& name : names) {
        const auto found = arguments.is_object() ? arguments.find(name) : arguments.end();
        if (!arguments.is_object() || found == arguments.end()) {
            return fail("invalid args `" + name + "` for command `" + command + "`: command " +
                        command + " missing required key " + name);
        }
        if (!found->is_string()) {
            return fail("invalid args `" + name + "` for command `" + command +
                        "`: invalid type: " + json_type_name(*found) + ", expected a string");
        }
        // The arguments are const, so the text is copied here; for save_file that is the whole
        // document.
        values.push_back(found->get<std::string>());
    }
    return values;
}

// A missing or null argument yields an empty string instead of being skipped, which keeps later
// values at their positions. A handler therefore cannot tell an absent argument from an empty one.
// Any other type is still an error.
Result<std::vector<std::string>> take_optional_string_arguments(
    const std::string& command, const std::vector<std::string>& names,
    const nlohmann::json& arguments) {
    std::vector<std::string> values;
    values.reserve(names.size());
    for (const auto& name : names) {
        const auto found = arguments.is_object() ? arguments.find(name) : arguments.end();
        if (!arguments.is_object() || found == arguments.end() || found->is_null()) {
            values.emplace_back();
        } else if (!found->is_string()) {
            return fail("invalid args `" + name + "` for command `" + command +
                        "`: invalid type: " + json_type_name(*found) + ", expected a string");
        } else {
            values.push_back(found->get<std::string>());
        }
    }
    return values;
}

std::string unknown_command_error(const std::string& name) {
    return "command " + name + " not found";
}

// Each handler's a[0], a[1] follow the name list above it, so the two must change together:
// rename_path reads "from" as a[0] and "newName" as a[1]. The event sink serves the folder search
// alone.
CommandTable command_table(EventSink events) {
    using Args = std::vector<std::string>;
    CommandTable table{
        {"get_startup_file",
         {},
         CommandMode::synchronous,
         [](const Args&) -> Result<nlohmann::json> {
             // Having no start-up file is a normal success, answered as null.
             const auto path = get_startup_file();
             return path ? nlohmann::json(*path) : nlohmann::json(nullptr);
         }},
        {"open_file",
         {"path"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(open_file(a[0])); }},
        {"save_file",
         {"path", "content"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(save_file(a[0], a[1])); }},
        {"list_dir",
         {"path"},
         CommandMode::synchronous,
         [](const Args& a) { return listing_to_json(list_dir(a[0])); }},
        {"rename_path",
         {"from", "newName"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(rename_path(a[0], a[1])); }},
        {"move_to_dir",
         {"from", "destDir"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(move_to_dir(a[0], a[1])); }},
        {"create_file",
         {"dir", "name"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(create_file(a[0], a[1])); }},
        {"create_dir",
         {"dir", "name"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(create_dir(a[0], a[1])); }},
        {"delete_path",
         {"path"},
         CommandMode::synchronous,
         [](const Args& a) { return to_json(delete_path(a[0])); }},
        export_pandoc_command(executable_folder),
        {"file_identity",
         {"path"},
         CommandMode::synchronous,
         [](const Args& a) -> Result<nlohmann::json> {
             // No identity is likewise answered as null, not as an error.
             const auto identity = file_identity(a[0]);
             return identity ? nlohmann::json(*identity) : nlohmann::json(nullptr);
         }},
        // Recovery copies of the unsaved document; writing flushes to disk, so it runs on a
        // worker. The page orders its own recovery requests.
        {"write_recovery",
         {"path", "content"},
         CommandMode::asynchronous,
         [](const Args& a) { return to_json(write_recovery(a[0], a[1])); }},
        {"remove_recovery",
         {},
         CommandMode::asynchronous,
         [](const Args&) { return to_json(remove_recovery()); }},
        {"take_recovery",
         {},
         CommandMode::asynchronous,
         [](const Args&) { return take_recovery(); }},
        {"discard_recovery",
         {"id"},
         CommandMode::asynchronous,
         [](const Args& a) { return to_json(discard_recovery(a[0])); }},
        // Every Markdown file under a folder, gathered on a worker: a deep folder takes long.
        {"list_markdown_files",
         {"root"},
         CommandMode::asynchronous,
         [](const Args& a) { return markdown_listing_to_json(list_markdown_files(a[0])); }},
    };
    for (auto& command : folder_search_commands(std::move(events))) {
        table.push_back(std::move(command));
    }
    return table;
}

// Returns false without calling `reply` when the name is unknown, so the caller must answer that
// case itself. True means only that the command was found; a failure inside it arrives through
// `reply`.
bool route_command(const CommandTable& table, const std::string& name,
                   const nlohmann::json& arguments, const ReplyFn& reply, TaskRunner& runner) {
    const auto command =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    if (command == table.end()) return false;

    // Runs on the caller's thread, which is held until the handler has finished and the reply has
    // been made.
    if (command->mode == CommandMode::synchronous) {
        reply(run_handler(*command, arguments));
        return true;
    }
    // The task checks its own arguments, so even an argument error arrives from the task.
    runner.submit(
        [command = *command, arguments, reply] { reply(run_handler(command, arguments)); });
    // The submitted task owns copies of the command, arguments and reply, since the caller's may
    // be gone by the time it runs.
    return true;
}

}  // namespace veltrin
