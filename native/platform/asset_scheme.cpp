// Serves the built-in page under veltrin://localhost/ straight from the asset table.

#include <cstring>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

void answer_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = serve_asset(shell.config.assets, path != nullptr ? path : "/");
    if (!asset) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                            "the built-in page is missing or damaged"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const auto length = static_cast<gint64>(asset->bytes.size());
    GBytesPtr bytes(g_bytes_new(asset->bytes.data(), asset->bytes.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), length));
    std::string type(asset->mime_type);
    if (type.starts_with("text/") || type == "application/json") type += "; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // Also as a header, so fetch() sees it like a response from a web server.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void install_asset_scheme(WebKitWebContext* context, Shell& shell) {
    webkit_web_context_register_uri_scheme(context, "veltrin", answer_asset_request, &shell,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure context with same-origin fetches, as a page served over https would have.
    webkit_security_manager_register_uri_scheme_as_secure(security, "veltrin");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "veltrin");
}

}  // namespace veltrin::platform
