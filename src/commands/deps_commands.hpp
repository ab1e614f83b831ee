#pragma once
// Commands for the local runtimes: their readiness and the dependency installer.
#include "commands/command.hpp"
#include "deps/dependency_status.hpp"
#include "deps/node_install.hpp"

namespace brimor {

// The record in field order; a path that is not valid Unicode fails with
// "path contains invalid UTF-8 characters".
Result<json::OJson> dependency_status_json(const DependencyStatus& s);
Result<json::OJson> install_result_json(const InstallResult& r);

// get_dependency_status: synchronous, never fails (except for a path that cannot be written).
Reply cmd_get_dependency_status(const CommandContext& ctx);

// install_dependencies { installNotebooklm: boolean }: runs the installer on the blocking pool.
asio::awaitable<Reply> task_install_dependencies(CommandContext ctx);

}  // namespace brimor
