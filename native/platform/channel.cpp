// The page's message channel: one script message handler with reply, named "veltrin". The
// page posts the JSON text of {"cmd": name, "args": {...}} for a command and of
// {"facility": name, "args": {...}} for a shell facility; every message is answered exactly
// once with a JSON text, either {"ok": value} or {"error": "text"}, which the page's bridge
// turns into a settled promise. A message that is no text is answered with an error.

#include <memory>
#include <string_view>
#include <utility>

#include "native/channel_message.hpp"
#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

// Turns a page message into JSON text, decodes it and passes it to the command router or to
// handle_facility. One shared PendingReply travels with the message: the first answer uses it up,
// and its destructor settles a message that nobody answered. reply_function and run_on_main_thread
// bring answers back to the main thread, where the WebKit objects are used. In the other direction
// Shell::dispatch_to_page runs a script in the page and reports its boolean result.
constexpr std::string_view kHandlerName = "veltrin";

std::string encode_answer(const Answer& answer) {
    // The inner pair starts with a string, so it becomes an object with one key: a null value
    // gives {"ok":null}, which still counts as success.
    nlohmann::ordered_json envelope = answer.ok ? nlohmann::ordered_json{{"ok", answer.value}}
                                                : nlohmann::ordered_json{{"error", answer.error}};
    // Invalid UTF-8, as in an error text that quotes a file name, becomes U+FFFD; the default
    // handler would throw and leave the message without this answer.
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));

    GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    const auto request = text ? decode_channel_message(text.get()) : ChannelRequest{};

    switch (request.kind) {
        case ChannelRequest::Kind::command:
            if (!shell.config.route_command(request.name, request.arguments,
                                            reply_function(pending))) {
                pending->answer(Answer::failure(unknown_command_error(request.name)));
            }
            break;
        case ChannelRequest::Kind::facility:
            handle_facility(shell, request.name, request.arguments, pending);
            break;
        case ChannelRequest::Kind::invalid:
            pending->answer(Answer::failure(request.error.empty() ? std::string(kNotJsonError)
                                                                  : request.error));
            break;
    }
    return TRUE;
}

// Hands clicks on web links that ask for a new window ("_blank") to the default
// application; the page itself never leaves the app's own address.
constexpr const char* kExternalLinkScript = R"JS(
(() => {
  const webLink = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener('DOMContentLoaded', () => {
    document.body.addEventListener('click', (event) => {
      const start = event.target instanceof Element ? event.target : event.target?.parentElement;
      const anchor = start ? start.closest('a') : null;
      if (!anchor) return;
      const address = typeof anchor.href === 'string' ? anchor.href : '';
      if (address !== '' && webLink.test(address) && anchor.target === '_blank') {
        event.preventDefault();
        window.webkit.messageHandlers.veltrin
          .postMessage(JSON.stringify({ facility: 'open_default', args: { target: address } }))
          .catch(() => {});
      }
    });
  });
})();
)JS";

}  // namespace

// Runs the task at once if the calling thread already owns the default main context, otherwise
// queues it there and returns. Callers must therefore not count on the task running later.
// std::function needs a copyable task, so captured state has to be copyable too, such as a
// shared_ptr.
void run_on_main_thread(std::function<void()> task) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed.release(),
        [](gpointer data) {
            // GLib calls this after the task in the direct and in the queued case, so the box is
            // freed here and nowhere else.
            std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
        });
}

// Takes its own references, because the reply must outlive the signal handler that received it.
PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

PendingReply::~PendingReply() {
    if (reply_ == nullptr) return;
    // Never answered: settle the page's promise anyway, on the main thread where the
    // reply object lives.
    run_on_main_thread([reply = reply_, context = context_] {
        // The last share may be released on a worker thread, so the two references move into the
        // task as plain pointers and are given up there, after the answer is sent.
        GObjectPtr<JSCValue> value(jsc_value_new_string(
            context, encode_answer(Answer::failure("the request was dropped")).c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

// Must run on the main thread: nothing locks reply_ and context_. Code that may be on another
// thread goes through reply_function.
void PendingReply::answer(const Answer& answer) {
    if (reply_ == nullptr) return;  // answered already
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, encode_answer(answer).c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
    // Both members become null as their references are dropped, so a second answer returns early
    // and the destructor has nothing left to settle.
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    g_object_unref(std::exchange(context_, nullptr));
}

// The queued task holds its own share of the reply, so the caller may drop the function right
// after calling it. If it is called twice, the second answer is ignored.
ReplyFn reply_function(std::shared_ptr<PendingReply> pending) {
    return [pending = std::move(pending)](Answer answer) {
        run_on_main_thread([pending, answer = std::move(answer)] { pending->answer(answer); });
    };
}

void install_channel(WebKitUserContentManager* manager, Shell& shell) {
    // Connected before the handler is registered, so no early message is lost. The signal detail
    // repeats kHandlerName and must change with it. The shell is passed as a plain pointer and has
    // to outlive this connection.
    g_signal_connect(manager, "script-message-with-reply-received::veltrin",
                     G_CALLBACK(on_script_message), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, std::string(kHandlerName).c_str(), nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(kExternalLinkScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

void Shell::dispatch_to_page(const std::string& name, const nlohmann::json& payload,
                             std::function<void(std::optional<bool>)> done) {
    // Here done runs before this method returns, so callers must have their state ready first;
    // handle_close_request starts its timer before calling.
    if (view == nullptr) {
        if (done) done(std::nullopt);
        return;
    }
    // JSON text is also a valid JavaScript expression, so quotes in the data cannot end the call
    // early: the name close-requested with a null payload gives
    // window.__veltrinDispatch("close-requested", null). A missing dispatcher gives null instead
    // of a script error.
    const std::string script =
        "typeof window.__veltrinDispatch === 'function' ? window.__veltrinDispatch(" +
        nlohmann::json(name).dump() + ", " +
        payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ") : null";
    // The C callback takes only one pointer, so the function is boxed, even when it is empty.
    auto callback = std::make_unique<std::function<void(std::optional<bool>)>>(std::move(done));
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the box back first, so it is freed on whichever path returns.
            std::unique_ptr<std::function<void(std::optional<bool>)>> done(
                static_cast<std::function<void(std::optional<bool>)>*>(data));
            GErrorOut error;
            GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, error.out()));
            if (!*done) return;
            // No boolean answer: the page's dispatcher is not there (yet), as while the page
            // is loaded again after its web process ended.
            if (!value || !jsc_value_is_boolean(value.get())) {
                (*done)(std::nullopt);
            } else {
                (*done)(jsc_value_to_boolean(value.get()) != FALSE);
            }
        },
        callback.release());
}

void Shell::emit_event(const std::string& name, const nlohmann::json& payload) {
    dispatch_to_page(name, payload, nullptr);  // a failed emission is dropped
}

void Shell::deliver_event(const std::string& name, const nlohmann::json& payload) {
    if (auto now = kept_events.post({name, payload})) emit_event(now->name, now->payload);
}

void Shell::page_listens(const std::string& name) {
    for (const auto& event : kept_events.listening(name)) emit_event(event.name, event.payload);
}

}  // namespace veltrin::platform
