// Serves the document's images under veltrin-image://localhost/{absolute path}: the page
// turns the image addresses of a document into such addresses (page/image-address.js). Only
// image files are served, told by their content; the file is read on GLib's worker threads,
// never on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "native/files/image_file.hpp"
#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

// One image request on its way through a worker thread.
struct ImageJob {
    std::string path;
    std::optional<Result<ImageFile>> outcome;
};

void read_on_worker(GTask*, gpointer, gpointer data, GCancellable*) {
    auto& job = *static_cast<ImageJob*>(data);
    job.outcome.emplace(read_image_file(job.path));
}

void fail_request(WebKitURISchemeRequest* request, const std::string& message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer_with_image(GObject* source, GAsyncResult* result, gpointer) {
    auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
    auto& job = *static_cast<ImageJob*>(g_task_get_task_data(G_TASK(result)));
    if (!job.outcome || !*job.outcome) {
        return fail_request(request,
                            job.outcome ? job.outcome->error() : "Cannot show " + job.path);
    }
    auto image = std::make_unique<ImageFile>(std::move(*job.outcome).value());
    const auto length = static_cast<gint64>(image->bytes.size());
    const std::string type = image->content_type;
    const auto* data = image->bytes.data();
    const auto size = image->bytes.size();
    GBytesPtr bytes(g_bytes_new_with_free_func(
        data, size,
        [](gpointer owned) { std::unique_ptr<ImageFile>(static_cast<ImageFile*>(owned)); },
        image.release()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void answer_image_request(WebKitURISchemeRequest* request, gpointer) {
    const char* raw = webkit_uri_scheme_request_get_path(request);
    GCharPtr path(g_uri_unescape_string(raw != nullptr ? raw : "", nullptr));
    if (!path) return fail_request(request, "Cannot show the image: its address is malformed");
    auto job = std::make_unique<ImageJob>(ImageJob{path.get(), std::nullopt});
    GObjectPtr<GTask> task(g_task_new(request, nullptr, answer_with_image, nullptr));
    g_task_set_task_data(task.get(), job.release(), [](gpointer owned) {
        std::unique_ptr<ImageJob>(static_cast<ImageJob*>(owned));
    });
    g_task_run_in_thread(task.get(), read_on_worker);
}

}  // namespace

void install_image_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, "veltrin-image", answer_image_request, nullptr,
                                           nullptr);
    // Loaded by a secure page, so it must count as secure itself.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "veltrin-image");
}

}  // namespace veltrin::platform
