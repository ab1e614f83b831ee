// Engines without a file of their own: the asset table through wx's scheme handler interface,
// which can only fail the load of a path that is not a key.
#include "shell/desktop/asset_scheme.hpp"

#include <wx/fs_mem.h>
#include <wx/mstream.h>
#include <wx/webview.h>

#include <string>

#include "shell/asset_table.hpp"
#include "shell/context.hpp"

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

void register_asset_scheme(wxWebView& view) { view.RegisterHandler(wxSharedPtr<wxWebViewHandler>(new AssetHandler)); }

}  // namespace brimor::shell
