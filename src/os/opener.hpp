#pragma once
// The desktop's default handler for a URL or a folder (a browser, a mail client, the file
// manager). The handler is started and left running; only a failure to start it is reported.
#include <string_view>

#include "base/result.hpp"

namespace brimor::os {

// Opens `target` (a URL, or the path of a folder as text) with the system's default handler.
// Fails with the system's error text when no handler can be started.
Status open_with_default_handler(std::string_view target);

}  // namespace brimor::os
