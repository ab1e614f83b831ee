#pragma once
// The web view's creation and its message port, through the engine's own means. One file per
// web-view engine implements them; CMake picks the one the program is built with.
class wxWebView;
class wxWindow;

namespace brimor::shell {

// Creates the web view in `parent`, with what the page does not use turned off where that costs
// memory or start-up time. Null when the engine cannot create one.
wxWebView* create_web_view(wxWindow& parent);

// Gives every page of `view` the message port `window.<name>`: its postMessage(text) arrives on
// the view as wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED with the text. False when the engine has no
// script message channel.
bool add_message_port(wxWebView& view, const char* name);

}  // namespace brimor::shell
