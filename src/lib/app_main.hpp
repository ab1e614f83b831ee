#pragma once
// The program's entry and the shell's setup hook. The shell itself (window, web view) is handed
// in by the program, so this library needs no GUI toolkit.
#include <functional>
#include <memory>
#include <optional>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "log/log.hpp"

namespace brimor {

// The setup hook: the shell calls it once on the UI thread when the window exists, before it
// serves any command. An error text is fatal for the shell.
Status setup_app(std::shared_ptr<AppHandle> app);

// The start-up duties that the setup hook runs after storing the handle (legacy data
// migration, start-up log lines, clean-up of stale sign-in state). The first error ends the hook.
Status run_startup_duties(AppHandle& app);

// Runs `fn` on a new thread with an 8 MiB stack and waits for it. Fails with "unable to create
// thread with 8MiB stack: " and the system's error when the thread cannot be started.
Status run_on_context_thread(const std::function<void()>& fn);

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

// The process entry: fixes the log path, builds the application context on its own thread, then
// hands the main thread to the shell until the window closes. Every failure is fatal; the result
// is the shell's exit code (0 when the user closes the window).
template <class Context>
int app_main(Result<Context> (*build_context)(), Result<int> (*run_shell)(Context)) {
    init_log_file_path();
    std::optional<Result<Context>> built;
    if (auto st = run_on_context_thread([&] { built = build_context(); }); !st) fatal(st.error());
    if (!*built) fatal(built->error());
    auto code = run_shell(std::move(**built));
    if (!code) fatal("error while running Zelvane Brimor: " + code.error());
    return *code;
}

}  // namespace brimor
