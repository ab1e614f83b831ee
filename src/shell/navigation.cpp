/*
 * Sorts each navigation into load, open outside or refuse, and words the warning that a refusal
 * logs.
 */
#include "shell/navigation.hpp"

#include "shell/channel.hpp"

namespace brimor::shell {

NavigationVerdict judge_navigation(std::string_view page_origin, std::string_view url, bool user_click) {
    bool own = url == page_origin || (url.starts_with(page_origin) && url.substr(page_origin.size()).starts_with('/'));
    if (own || url == "about:blank") return NavigationVerdict::Load;
    if (user_click && opener_url_allowed(url)) return NavigationVerdict::OpenOutside;
    return NavigationVerdict::Refuse;
}

std::string refused_navigation_text(std::string_view url) {
    return "Refused a navigation away from the page that no click on a link started: " + std::string(url);
}

}  // namespace brimor::shell
