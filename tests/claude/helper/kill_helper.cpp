// Runs configuration transactions without end, alternating two endpoints, until it is killed or
// the test that started it is gone. A fresh process per kill, so that killing it costs nothing
// beyond the transaction itself. Writes "r" to standard output once warmed up.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "fixture.hpp"
#include "platform/claude_desktop.hpp"

int main(int argc, char** argv) {
    using namespace brimor;
    if (argc != 4) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t parent = static_cast<pid_t>(std::atol(argv[1]));
    auto a = test::test_input(), b = test::test_input();
    a.endpoints.zelvane = argv[2];
    b.endpoints.zelvane = argv[3];
    // Warm up on the same work without writing, then tell the test, which kills at random
    // moments of the real transactions that follow.
    if (auto path = locate_claude_config())
        if (auto tree = read_config_json(*path))
            if (auto updated = apply_servers_edit(std::move(*tree), managed_servers_edit(a))) (void)json::dump_pretty(*updated);
    if (::write(1, "r", 1) != 1) return 1;
    while (::getppid() == parent) {
        (void)update_claude_config(managed_servers_edit(a));
        (void)update_claude_config(managed_servers_edit(b));
    }
    return 0;
}
