// Serves the document's images under veltrin-image://localhost/{absolute path}: the page
// turns the image addresses of a document into such addresses (page/image-address.js). Only
// image files are served, told by their content; the file is opened and looked at on GLib's
// worker threads, never on the main thread, and streamed to the view from the file as it
// reads it (never held whole here). The images served together stay within a budget.

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "native/files/image_file.hpp"
#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

// What the images served in the last minute may take together. The view keeps an image's
// bytes while it shows it; the page drops the images of parts of the document far from the
// view.
constexpr std::uint64_t kImageBudget = 384ull * 1024 * 1024;
constexpr double kBudgetWindowSeconds = 60;

ImageBudget& image_budget() {
    static ImageBudget budget(kImageBudget, kBudgetWindowSeconds);
    return budget;
}

// A GInputStream over an opened image file: its `length` bytes, read from the file as they
// are asked for.
struct ImageStream {
    GInputStream parent;
    ImageFile* image;
    std::uint64_t offset;
};

struct ImageStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(ImageStream, image_stream, G_TYPE_INPUT_STREAM)

gssize image_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                         GError** error) {
    auto* self = reinterpret_cast<ImageStream*>(stream);
    const auto left = self->image->length - self->offset;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    if (wanted == 0) return 0;
    for (;;) {
        const ssize_t got =
            ::pread(self->image->fd.get(), buffer, wanted, static_cast<off_t>(self->offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
            return -1;
        }
        // A file cut short meanwhile ends the image there.
        self->offset += static_cast<std::uint64_t>(got);
        return got;
    }
}

gboolean image_stream_close(GInputStream* stream, GCancellable*, GError**) {
    auto* self = reinterpret_cast<ImageStream*>(stream);
    self->image->fd.close();
    return TRUE;
}

void image_stream_finalize(GObject* object) {
    std::unique_ptr<ImageFile>(reinterpret_cast<ImageStream*>(object)->image);
    G_OBJECT_CLASS(image_stream_parent_class)->finalize(object);
}

void image_stream_class_init(ImageStreamClass* type) {
    G_OBJECT_CLASS(type)->finalize = image_stream_finalize;
    G_INPUT_STREAM_CLASS(type)->read_fn = image_stream_read;
    G_INPUT_STREAM_CLASS(type)->close_fn = image_stream_close;
}

void image_stream_init(ImageStream* self) {
    self->image = nullptr;
    self->offset = 0;
}

GInputStream* image_stream_new(std::unique_ptr<ImageFile> image) {
    auto* stream = static_cast<ImageStream*>(g_object_new(image_stream_get_type(), nullptr));
    stream->image = image.release();
    return G_INPUT_STREAM(stream);
}

// One image request on its way through a worker thread.
struct ImageJob {
    std::string path;
    std::optional<Result<ImageFile>> outcome;
};

void read_on_worker(GTask*, gpointer, gpointer data, GCancellable*) {
    auto& job = *static_cast<ImageJob*>(data);
    job.outcome.emplace(open_image_file(job.path));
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
    const double now = static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
    if (!image_budget().admit(job.path, image->length, now)) {
        return fail_request(request, "Cannot show " + job.path +
                                         ": the images shown together would pass " +
                                         std::to_string(kImageBudget / (1024 * 1024)) + " MB");
    }
    const auto length = static_cast<gint64>(image->length);
    const std::string type = image->content_type;
    GObjectPtr<GInputStream> stream(image_stream_new(std::move(image)));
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
