// WebKitGTK: the asset table on WebKit's own URI scheme handler, so a path that is not a key gets
// a real 404 response (wx's handler interface can only fail the load).
#include "shell/desktop/asset_scheme.hpp"

#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/asset_table.hpp"
#include "shell/context.hpp"
#include "shell/desktop/stage_marks.hpp"

namespace brimor::shell {

namespace {

void serve_asset_request(WebKitURISchemeRequest* request, gpointer) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A null or empty path is treated as "/", and the root is served as "/index.html".
    std::string path = raw_path && *raw_path ? raw_path : "/";
    if (path == "/") path = "/index.html";
    BRIMOR_STAGE("asset requested " + path);
    std::optional<Asset> asset;
    // Only URIs under kAssetOrigin followed by "/" are looked up; any other host on this scheme
    // gets the 404 even for a path that is a key.
    if (uri.starts_with(std::string(kAssetOrigin) + "/")) asset = find_asset(path);

    int status = 200;
    std::string body;
    std::string_view type;
    if (asset) {
        body = std::move(asset->bytes);
        type = asset->content_type;
    } else {
        status = 404;
        body = "Not found";
        type = "text/plain";
    }
    // The body moves into a heap string that the GBytes free function deletes when the last
    // reference is released, so the stream can still read it after this function returns.
    auto* holder = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(holder->data(), holder->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // There are only two outcomes: 200 "OK" for a found asset and 404 "Not Found" otherwise.
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
    // The content type is a string_view that may not be NUL-terminated, so it is copied into a
    // std::string for the C call.
    webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    BRIMOR_STAGE("asset served " + path);
    // Releases the references this function took with the _new calls.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(wxWebView& view) {
    auto* native = static_cast<WebKitWebView*>(view.GetNativeBackend());
    WebKitWebContext* web_ctx = webkit_web_view_get_context(native);
    webkit_web_context_register_uri_scheme(web_ctx, kAssetScheme, serve_asset_request, nullptr, nullptr);
    // Same-origin module scripts with crossorigin need a CORS-capable, secure scheme.
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_ctx);
    // Marked secure and CORS-enabled on the same security manager that the view's context uses.
    webkit_security_manager_register_uri_scheme_as_secure(sec, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kAssetScheme);
}

}  // namespace brimor::shell
