#pragma once
// Progress of the installers: each message is logged at INFO and sent to the page as an
// "install-progress" event whose payload is the message as one JSON string.
#include <string_view>

#include "base/app_handle.hpp"

namespace brimor {

inline constexpr const char* kInstallProgressEvent = "install-progress";

// Never fails; a failure to send the event is ignored.
void emit_install_progress(AppHandle& app, std::string_view text);

}  // namespace brimor
