#include "shell/desktop/web_view.hpp"

#include <wx/webview.h>

#include "shell/asset_table.hpp"
#include "shell/desktop/engine.hpp"

namespace brimor::shell {

Status prepare_web_view(wxWebView& view, const AppContext& ctx) {
    if (!ctx.page_from_dev_server()) register_asset_scheme(view);
    install_navigation_policy(view, ctx.page_origin);
    // window.confirm() gets the engine's own dialog: nothing here replaces it.
    view.EnableContextMenu(false);
    view.EnableAccessToDevTools(ctx.page_from_dev_server());  // the inspector only in the development build
    if (!add_message_handler(view, kMessageHandler)) return fail("the web view has no script message channel");
    view.AddUserScript(wxString::FromUTF8(bridge_script("desktop")), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    view.AddUserScript(wxString::FromUTF8(std::string(link_handlers_script())), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    return {};
}

}  // namespace brimor::shell
