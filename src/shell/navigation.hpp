#pragma once
// What the desktop window does with a navigation the web view is about to make. The page stays
// in the window; only a user's click on a link may send an address to the system's default
// handler, so a script (an assignment to location, an inserted frame, window.open) can never
// start another program.
#include <string>
#include <string_view>

namespace brimor::shell {

enum class NavigationVerdict {
    Load,         // the page's own origin, or about:blank
    OpenOutside,  // refused here, given to the default handler (web, mail and phone addresses)
    Refuse,       // refused and opened nowhere; the shell logs one warning
};

// `user_click`: the engine reports a click on a link during a user gesture (for the window or
// for a new one).
NavigationVerdict judge_navigation(std::string_view page_origin, std::string_view url, bool user_click);

// The warning line for a refused navigation.
std::string refused_navigation_text(std::string_view url);

}  // namespace brimor::shell
