#pragma once
// Child processes: run to completion with captured output, or start and leave running.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace brimor::os {

inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;

struct ProcessOptions {
    std::vector<std::pair<std::string, std::string>> env;  // added to the inherited environment
    std::optional<std::filesystem::path> cwd;
    std::uint32_t creation_flags = 0;
    bool capture_stdout = true;  // false: the null device
    bool capture_stderr = true;
    // The child gets this program's own standard input, output and error; nothing is captured
    // (the two capture fields are not read).
    bool inherit_std_handles = false;
};

struct ProcessOutput {
    std::int32_t exit_code = 0;
    std::string out;  // bytes
    std::string err;  // bytes
    bool success() const { return exit_code == 0; }
};

// Standard input is the null device (unless inherited). A start failure is an error text; any
// exit is a value.
Result<ProcessOutput> run_process(const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  const ProcessOptions& options = {});

// A bare program name ("taskkill", "powershell", "py", "python") gets ".exe" appended and is
// looked for in the program's own folder, the system folders (Windows), then PATH.
std::optional<std::filesystem::path> resolve_bare_program(std::string_view bare_name);
Result<ProcessOutput> run_bare(std::string_view bare_name, const std::vector<std::string>& args,
                               const ProcessOptions& options = {});

// Runs taskkill or PowerShell to completion with CREATE_NO_WINDOW; true on exit code 0.
bool run_process_hidden(std::string_view bare_name, const std::vector<std::string>& args);

// Starts without waiting; standard handles inherited. A program that cannot be started (missing,
// a folder, not executable, not a program) is the system's error text; once started it is never
// waited for and leaves nothing to reap.
Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::uint32_t creation_flags = 0);

// The running program's own folder.
std::filesystem::path current_exe_dir();

}  // namespace brimor::os
