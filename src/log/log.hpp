#pragma once
// The program's one log file, and the slot that lets every line also reach the page.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"

namespace brimor {

enum class LogLevel { Info, Warn };

// Appends one stamped, redacted line to the log file and sends it as "log-line" once the
// application handle is stored. Never fails towards the caller.
void log_line(LogLevel level, std::string_view message);
inline void log_info(std::string_view m) { log_line(LogLevel::Info, m); }
inline void log_warn(std::string_view m) { log_line(LogLevel::Warn, m); }

// The set-once cells. A second set leaves the first value.
void set_log_file_path(std::filesystem::path path);
std::optional<std::filesystem::path> log_file_path();
void store_app_handle(std::shared_ptr<AppHandle> handle);

// Fixes the log path at start-up: LocalAppData, else Profile, then "ZelvaneBrimor/logs".
void init_log_file_path();

// "bearer" (any ASCII case), spaces and an RFC 6750 token become "Bearer [REDACTED]".
std::string redact_bearer(std::string_view message);
std::string format_log_line(std::string_view level, std::string_view message);

// Test support: clears both cells.
void reset_log_state_for_tests();

}  // namespace brimor
