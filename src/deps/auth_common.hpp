#pragma once
// The status pair the sign-in checks answer.
#include <string>

namespace brimor {

// A sign-in state: connected (or valid) and a message for the page.
struct AuthStatus {
    bool connected = false;
    std::string message;
};

}  // namespace brimor
