#pragma once
// What the desktop shell needs of its web-view engine beyond wxWebView's common interface. One
// file per engine implements it (engine_*.cpp); CMake picks the one the program is built with.
#include <string>

class wxWebView;
class wxWindow;

namespace brimor::shell {

// Creates the web view in `parent`, with what the page does not use turned off where that costs
// memory or start-up time. Null when the engine cannot create one.
wxWebView* create_web_view(wxWindow& parent);

// Serves the asset table under the asset scheme (brimor://app) to `view`, before its first page
// load: each response carries its Content-Type and the page's content-security policy where the
// engine allows headers, and a path that is not a key gets a 404 where it allows a status, else a
// failed load. The scheme is a secure context, as the page's clipboard API needs.
void register_asset_scheme(wxWebView& view);

// Opens the page's message port `name` (window.<name>.postMessage(text)); each message reaches
// the view as wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED with the text as its string. False when the
// engine has no such port.
bool add_message_handler(wxWebView& view, const char* name);

// Decides every navigation of `view` by judge_navigation (shell/navigation.hpp) against
// `page_origin`: loads, opens outside, or refuses with one warning in the log.
void install_navigation_policy(wxWebView& view, std::string page_origin);

// Runs one of the shell's scripts (an answer, an event) in the page. Nothing is returned.
void run_script(wxWebView& view, const std::string& script);

}  // namespace brimor::shell
