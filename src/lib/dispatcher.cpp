#include "lib/dispatcher.hpp"

#include <exception>
#include <string_view>

#include "commands/log_commands.hpp"
#include "commands/runtime.hpp"
#include "commands/settings_commands.hpp"

namespace brimor {

namespace {

struct Entry {
    std::string_view name;
    SyncHandler sync = nullptr;
    TaskHandler task = nullptr;
};

// Each command answers from the handler named here; synchronous ones on the calling (UI)
// thread, tasks on the worker pool.
const Entry kCommands[] = {
    {"get_logs", cmd_get_logs},
    {"get_log_tail", cmd_get_log_tail},
    {"get_selections", cmd_get_selections},
};

Result<std::string> serialise(Reply r) {
    if (!r) return fail(r.error());
    return json::dump_compact(*r);
}

}  // namespace

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }

std::vector<std::string> command_names() {
    std::vector<std::string> out;
    for (auto& e : kCommands) out.emplace_back(e.name);
    return out;
}

bool dispatch_command(CommandCall call) {
    const Entry* entry = nullptr;
    for (auto& e : kCommands) {
        if (e.name == call.name) {
            entry = &e;
            break;
        }
    }
    if (!entry) return false;
    if (entry->sync) {
        CommandContext ctx{entry->name, call.args, *call.app, call.app};
        call.reply(serialise(entry->sync(ctx)));
        return true;
    }
    auto task = entry->task;
    asio::co_spawn(
        worker_pool(),
        [task, name = std::string(entry->name), args = std::move(call.args), app = call.app,
         reply = std::move(call.reply)]() -> asio::awaitable<void> {
            auto r = co_await task(name, std::move(args), app);
            reply(serialise(std::move(r)));
        },
        [](std::exception_ptr e) {
            // A fault inside a task is a broken invariant, never a reply.
            if (e) fatal("fatal error in command task");
        });
    return true;
}

bool dispatch_command_once(CommandCall call) { return dispatch_command(std::move(call)); }

}  // namespace brimor
