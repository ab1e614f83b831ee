// WebKitGTK: the web view's settings and the page's message port on WebKit's own API.
#include "shell/desktop/web_view_setup.hpp"

#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

namespace brimor::shell {

namespace {

constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

WebKitWebView* native_view(wxWebView& view) { return static_cast<WebKitWebView*>(view.GetNativeBackend()); }

struct Port {
    wxWebView* view;
    std::string name;
};

// What wx's own handler does with a message, without the script wx runs on registration.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* port = static_cast<Port*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    wxWebViewEvent event(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, port->view->GetId(), port->view->GetCurrentURL(),
                         wxString(), wxWEBVIEW_NAV_ACTION_NONE, wxString::FromUTF8(port->name));
    event.SetEventObject(port->view);
    event.SetString(wxString::FromUTF8(text ? text : ""));
    g_free(text);
    port->view->HandleWindowEvent(event);
}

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
    return created ? view : nullptr;
}

bool add_message_port(wxWebView& view, const char* name) {
    // wx's AddScriptMessageHandler also runs a script synchronously, which holds the program until
    // the first web process has started; the user script below does the same job as each page
    // starts, and the program goes on meanwhile.
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(native_view(view));
    auto* port = new Port{&view, name};  // lives as long as the view
    std::string signal = std::string("script-message-received::") + name;
    g_signal_connect(ucm, signal.c_str(), G_CALLBACK(on_script_message), port);
    if (!webkit_user_content_manager_register_script_message_handler(ucm, name)) return false;
    std::string js = std::string("window.") + name + " = window.webkit.messageHandlers." + name + ";";
    return view.AddUserScript(wxString::FromUTF8(js), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
}

}  // namespace brimor::shell
