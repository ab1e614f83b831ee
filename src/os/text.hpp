#pragma once
// Text services that need the platform's Unicode tables.
#include <string>
#include <string_view>

namespace brimor::os {

// The full Unicode lowercase of valid UTF-8 text, independent of the user's locale: one
// character may become several ("İ" gives "i" and a combining dot) and a final capital sigma
// becomes "ς". Bytes that are not valid UTF-8 come back as U+FFFD.
std::string unicode_lowercase(std::string_view utf8);

}  // namespace brimor::os
