/*
 * Converts dependency readiness and installer results into reply objects, and runs the installer
 * as a task. dependency_status_json writes each readiness flag followed by its paths, using
 * put_path so that a path which cannot become text fails the whole reply. install_result_json
 * nests that object under status, beside the installer's messages. The install task reads
 * installNotebooklm before anything runs, then moves the installer onto the blocking pool.
 */
#include "commands/deps_commands.hpp"

#include <optional>

#include "commands/runtime.hpp"
#include "log/log.hpp"

namespace brimor {

Result<json::OJson> dependency_status_json(const DependencyStatus& s) {
    json::OJson o = json::OJson::object();
    // Writes into o by reference; on failure the key is left out and the caller returns at once.
    auto put_path = [&](const char* key, const std::optional<std::filesystem::path>& p) -> Status {
        auto v = opt_path_json(p);
        if (!v) return fail(v.error());
        o[key] = std::move(*v);
        return {};
    };
    o["node_ready"] = s.node_ready;
    if (auto r = put_path("npx_path", s.npx_path); !r) return fail(r.error());
    o["uv_ready"] = s.uv_ready;
    if (auto r = put_path("uv_path", s.uv_path); !r) return fail(r.error());
    o["notebooklm_ready"] = s.notebooklm_ready;
    if (auto r = put_path("notebooklm_mcp_path", s.notebooklm_mcp_path); !r) return fail(r.error());
    if (auto r = put_path("nlm_path", s.nlm_path); !r) return fail(r.error());
    o["details"] = s.details;
    return o;
}

Result<json::OJson> install_result_json(const InstallResult& r) {
    auto status = dependency_status_json(r.status);
    if (!status) return fail(status.error());
    json::OJson o = json::OJson::object();
    o["status"] = std::move(*status);
    o["messages"] = r.messages;
    return o;
}

Reply cmd_get_dependency_status(const CommandContext&) { return dependency_status_json(collect_dependency_status()); }

asio::awaitable<Reply> task_install_dependencies(CommandContext ctx) {
    // A missing or non-boolean flag fails the call before any logging or install.
    auto include_notebooklm = arg_bool(ctx, "installNotebooklm");
    if (!include_notebooklm) co_return fail(include_notebooklm.error());
    log_info("Installing bundled dependencies");
    // The job holds its own shared_ptr to the application and a copy of the flag, so it does not
    // depend on ctx once it is queued.
    auto job = [app = ctx.app, flag = *include_notebooklm]() -> Result<InstallResult> {
        return install_runtime_dependencies(*app, flag);
    };
    // A named local: the g++ 12 work-around of await_blocking.
    auto pending = await_blocking(std::move(job), "Dependency install task failed: ");
    auto result = co_await std::move(pending);
    if (!result) co_return fail(result.error());
    co_return install_result_json(*result);
}

}  // namespace brimor
