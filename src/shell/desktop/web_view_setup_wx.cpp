// Engines without a file of their own: what wx offers for every engine.
#include "shell/desktop/web_view_setup.hpp"

#include <wx/webview.h>

namespace brimor::shell {

wxWebView* create_web_view(wxWindow& parent) {
    wxWebView* view = wxWebView::New(wxWebViewBackendDefault);
    return view && view->Create(&parent, wxID_ANY, wxString()) ? view : nullptr;
}

bool add_message_port(wxWebView& view, const char* name) { return view.AddScriptMessageHandler(name); }

}  // namespace brimor::shell
