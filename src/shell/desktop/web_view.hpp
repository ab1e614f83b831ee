#pragma once
// The window's web view as the page needs it, made ready before its first load. The desktop
// program and its engine test make their views with this one function.
#include "base/result.hpp"
#include "shell/context.hpp"

class wxWebView;

namespace brimor::shell {

// The script message handler the bridge posts its envelopes to.
inline constexpr const char* kMessageHandler = "__brimor_ipc";

// The asset scheme (unless the page comes from the development server), the navigation policy,
// the message handler, then the bridge and the two link handlers before any page script.
Status prepare_web_view(wxWebView& view, const AppContext& ctx);

}  // namespace brimor::shell
