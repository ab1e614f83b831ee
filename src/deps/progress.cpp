#include "deps/progress.hpp"

#include "log/log.hpp"

namespace brimor {

void emit_install_progress(AppHandle& app, std::string_view text) {
    log_info(text);
    try {
        app.emit(kInstallProgressEvent, nlohmann::json(std::string(text)));
    } catch (...) {
        // The page may be gone; progress is best effort.
    }
}

}  // namespace brimor
