// WebKitGTK: the view made with software painting, the asset table on WebKit's own URI scheme handler (real
// statuses and headers, which wx's handler interface cannot give), navigation decided on WebKit's
// own policy signal (which tells a user's click from a script), and scripts run without eval.
#include "shell/desktop/engine.hpp"

#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "log/log.hpp"
#include "os/opener.hpp"
#include "shell/asset_table.hpp"
#include "shell/context.hpp"
#include "shell/desktop/stage_marks.hpp"
#include "shell/navigation.hpp"

namespace brimor::shell {

namespace {

WebKitWebView* native(wxWebView& view) { return static_cast<WebKitWebView*>(view.GetNativeBackend()); }

void serve_asset_request(WebKitURISchemeRequest* request, gpointer) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path && *raw_path ? raw_path : "/";
    if (path == "/") path = "/index.html";
    BRIMOR_STAGE("asset requested " + path);
    std::optional<Asset> asset;
    if (uri.starts_with(std::string(kAssetOrigin) + "/")) asset = find_asset(path);

    int status = 200;
    std::string body;
    std::string type;
    if (asset) {
        body = std::move(asset->bytes);
        type = asset->content_type;
    } else {
        status = 404;
        body = "Not found";
        type = "text/plain";
    }
    auto* holder = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(holder->data(), holder->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The type above is for the engine; the headers are what the page sees (fetch, the policy).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kPageContentSecurityPolicy).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    BRIMOR_STAGE("asset served " + path);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// A user's click on a link, or the key that activates it. WebKit runs the shell's own scripts as
// user gestures, so the gesture alone would also pass a script's a.click() during an answer; a
// script's click carries no mouse button, the user's (the key's too) does.
bool user_click(WebKitNavigationAction* action) {
    return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
           webkit_navigation_action_is_user_gesture(action) && webkit_navigation_action_get_mouse_button(action) != 0;
}

void act_on_refusal(NavigationVerdict verdict, const std::string& url) {
    if (verdict == NavigationVerdict::OpenOutside) (void)os::open_with_default_handler(url);
    else log_warn(refused_navigation_text(url));
}

std::string request_url(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // A new window is decided where WebKit asks for it (refuse_new_window); responses follow WebKit's
    // own rule.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string url = request_url(action);
    auto verdict = judge_navigation(*static_cast<const std::string*>(data), url, user_click(action));
    if (verdict == NavigationVerdict::Load) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    act_on_refusal(verdict, url);
    return TRUE;
}

// There is one window: no second one opens, not even of the page itself. Returning no view is
// WebKit's way to refuse it.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    std::string url = request_url(action);
    auto verdict = judge_navigation(*static_cast<const std::string*>(data), url, user_click(action));
    act_on_refusal(verdict == NavigationVerdict::Load ? NavigationVerdict::Refuse : verdict, url);
    return nullptr;
}

void replace_handler(WebKitWebView* web, const char* signal, GCallback handler, const std::string& origin) {
    guint id = g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW);
    // (g_signal_handlers_disconnect_matched matches nothing by signal alone.)
    while (gulong handler_id = g_signal_handler_find(web, G_SIGNAL_MATCH_ID, id, 0, nullptr, nullptr, nullptr))
        g_signal_handler_disconnect(web, handler_id);
    g_signal_connect_data(web, signal, handler, new std::string(origin),
                          [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, GConnectFlags(0));
}

struct MessagePort {
    wxWebView* view;
    std::string name;
};

// A message from the page, handed to the view as wx's own port hands it (the text as JavaScript's
// String() gives it), and with the port's name, which wx leaves empty.
void forward_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* port = static_cast<MessagePort*>(data);
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    wxWebViewEvent event(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, port->view->GetId(), port->view->GetCurrentURL(),
                         wxString(), wxWEBVIEW_NAV_ACTION_NONE, wxString::FromUTF8(port->name));
    event.SetEventObject(port->view);
    event.SetString(wxString::FromUTF8(text ? text : ""));
    g_free(text);
    port->view->HandleWindowEvent(event);
}

constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

}  // namespace

wxWebView* create_web_view(wxWindow& parent) {
    // The page draws plain 2D boxes, text and images; software painting shows it alike and spares
    // both processes the GL set-up and the page's layer buffers (tens of MiB). The settings API
    // cannot say so in time: wx starts the first web process inside Create, and turning
    // compositing off in a running process ends it with a crash. WebKit reads this switch once,
    // when the first view is made; it is taken back at once so that no program started later
    // (a browser opened for a link) inherits it.
    bool set_here = !std::getenv(kNoCompositing);
    if (set_here) g_setenv(kNoCompositing, "1", TRUE);
    wxWebView* view = wxWebView::New(wxWebViewBackendDefault);
    bool created = view && view->Create(&parent, wxID_ANY, wxString());
    if (set_here) g_unsetenv(kNoCompositing);
    if (!created) return nullptr;
    // What the page never uses is off, so that none of it is set up in the web process: WebGL,
    // audio and video, media streams and sources, WebRTC, the old storage and cache APIs, link
    // prefetching and pings. Plug-ins and Java need nothing: WebKit 2.50 has neither. The page
    // loads once and never goes back, so no page cache and the smallest memory cache.
    WebKitSettings* settings = webkit_web_view_get_settings(native(*view));
    g_object_set(settings, "enable-webgl", FALSE, "enable-webaudio", FALSE, "enable-media", FALSE,
                 "enable-mediasource", FALSE, "enable-media-stream", FALSE, "enable-encrypted-media", FALSE,
                 "enable-webrtc", FALSE, "enable-html5-database", FALSE, "enable-offline-web-application-cache",
                 FALSE, "enable-dns-prefetching", FALSE, "enable-hyperlink-auditing", FALSE, "enable-page-cache",
                 FALSE, nullptr);
    webkit_web_context_set_cache_model(webkit_web_view_get_context(native(*view)), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return view;
}

void register_asset_scheme(wxWebView& view) {
    WebKitWebContext* web_ctx = webkit_web_view_get_context(native(view));
    webkit_web_context_register_uri_scheme(web_ctx, kAssetScheme, serve_asset_request, nullptr, nullptr);
    // Secure: module scripts with crossorigin and the clipboard API need a secure, CORS-capable
    // scheme.
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_ctx);
    webkit_security_manager_register_uri_scheme_as_secure(sec, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kAssetScheme);
}

bool add_message_handler(wxWebView& view, const char* name) {
    // wx's AddScriptMessageHandler also runs its alias script in the current document and waits
    // for the answer, which holds the UI thread until the first web process is up (about 90 ms):
    // the same port and alias without that wait let the page's load start at once.
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(native(view));
    if (!webkit_user_content_manager_register_script_message_handler(ucm, name)) return false;
    std::string signal = std::string("script-message-received::") + name;
    g_signal_connect_data(ucm, signal.c_str(), G_CALLBACK(forward_message), new MessagePort{&view, name},
                          [](gpointer p, GClosure*) { delete static_cast<MessagePort*>(p); }, GConnectFlags(0));
    std::string alias = "window." + std::string(name) + " = window.webkit.messageHandlers." + name + ";";
    WebKitUserScript* script = webkit_user_script_new(alias.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    return true;
}

void install_navigation_policy(wxWebView& view, std::string page_origin) {
    // wx's own handlers cannot tell a click from a script, and wx's refusal of a new window from
    // window.open brings WebKit 2.50 down (an assertion on the window's features): ours take
    // their place.
    replace_handler(native(view), "decide-policy", G_CALLBACK(decide_policy), page_origin);
    replace_handler(native(view), "create", G_CALLBACK(refuse_new_window), page_origin);
}

void run_script(wxWebView& view, const std::string& script) {
    webkit_web_view_evaluate_javascript(native(view), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace brimor::shell
