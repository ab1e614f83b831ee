#pragma once
// The desktop shell: wxWidgets + wxWebView (WebKitGTK here, WebView2 on Windows).
#include "base/result.hpp"
#include "shell/context.hpp"

namespace brimor::shell {

// Creates the window from the context, calls the setup hook, serves the page's commands and
// events, and returns the event loop's exit code when the window has closed.
Result<int> run_desktop_shell(AppContext ctx);

}  // namespace brimor::shell
