#pragma once
// Pieces shared by the sign-in checks: the status pair they answer and the text handling of
// tool output.
#include <string>
#include <string_view>

namespace brimor {

// A sign-in state: connected (or valid) and a message for the page.
struct AuthStatus {
    bool connected = false;
    std::string message;
};

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trim_white(std::string_view text);

// ASCII letters lowered; other bytes kept.
std::string ascii_lower(std::string_view text);

}  // namespace brimor
