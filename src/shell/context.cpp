#include "shell/context.hpp"

namespace brimor::shell {

const WindowIcon& window_icon() {
    // The brand mark, rendered by ui/scripts/make_logo.py from the drawing of the page's logo.
    static constexpr WindowIcon icon = {
#include "shell/window_icon.inc"
    };
    return icon;
}

Result<AppContext> build_generated_context() {
    AppContext ctx;
    ctx.windows.push_back(WindowConfig{});
    ctx.plugins = {PluginConfig{"opener", false}, PluginConfig{"shell", true}};
    ctx.window_icon = &window_icon();
#ifdef BRIMOR_DEV_SERVER
    ctx.page_origin = kDevServerOrigin;
#else
    ctx.page_origin = kAssetOrigin;
#endif
    return ctx;
}

}  // namespace brimor::shell
