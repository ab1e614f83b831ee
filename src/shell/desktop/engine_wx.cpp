// Engines without a file of their own, through wx's common interface: the asset table on wx's
// scheme handler (no headers; a path that is not a key fails its load), navigation on wx's events
// with wx's guess at a user's action, scripts through wx (which evaluates them with eval).
#include "shell/desktop/engine.hpp"

#include <wx/fs_mem.h>
#include <wx/mstream.h>
#include <wx/webview.h>

#include <string>

#include "log/log.hpp"
#include "os/opener.hpp"
#include "shell/asset_table.hpp"
#include "shell/context.hpp"
#include "shell/navigation.hpp"

namespace brimor::shell {

namespace {

class AssetHandler : public wxWebViewHandler {
public:
    AssetHandler() : wxWebViewHandler(kAssetScheme) {}
    wxFSFile* GetFile(const wxString& uri) override {
        std::string u = uri.utf8_string(), origin = std::string(kAssetOrigin);
        if (!u.starts_with(origin + "/")) return nullptr;
        std::string path = u.substr(origin.size());
        if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
        auto asset = find_asset(path == "/" ? "/index.html" : path);
        if (!asset) return nullptr;
        // An input stream over a buffer of its own (wxMemoryInputStream copies from an output stream).
        wxMemoryOutputStream out;
        out.Write(asset->bytes.data(), asset->bytes.size());
        return new wxFSFile(new wxMemoryInputStream(out), uri, wxString::FromUTF8(std::string(asset->content_type)),
                            wxEmptyString, wxDateTime::Now());
    }
};

}  // namespace

wxWebView* create_web_view(wxWindow& parent) {
    wxWebView* view = wxWebView::New(wxWebViewBackendDefault);
    return view && view->Create(&parent, wxID_ANY, wxString()) ? view : nullptr;
}

void register_asset_scheme(wxWebView& view) { view.RegisterHandler(wxSharedPtr<wxWebViewHandler>(new AssetHandler)); }

bool add_message_handler(wxWebView& view, const char* name) { return view.AddScriptMessageHandler(name); }

void install_navigation_policy(wxWebView& view, std::string page_origin) {
    auto judge = [origin = std::move(page_origin)](wxWebViewEvent& e, bool new_window) {
        std::string url = e.GetURL().utf8_string();
        auto verdict = judge_navigation(origin, url, e.GetNavigationAction() == wxWEBVIEW_NAV_ACTION_USER);
        if (new_window && verdict == NavigationVerdict::Load) verdict = NavigationVerdict::Refuse;
        if (verdict == NavigationVerdict::Load) return;
        e.Veto();
        if (verdict == NavigationVerdict::OpenOutside) (void)os::open_with_default_handler(url);
        else log_warn(refused_navigation_text(url));
    };
    view.Bind(wxEVT_WEBVIEW_NAVIGATING, [judge](wxWebViewEvent& e) { judge(e, false); });
    view.Bind(wxEVT_WEBVIEW_NEWWINDOW, [judge](wxWebViewEvent& e) { judge(e, true); });
}

void run_script(wxWebView& view, const std::string& script) { view.RunScriptAsync(wxString::FromUTF8(script)); }

}  // namespace brimor::shell
