// Runs one dependency install (Node.js, uv and the NotebookLM tools) from the test's loopback
// server, then waits to be killed; the test kills it at a random moment of the install. Writes "r"
// to standard output just before the install starts.
//   install_kill_helper PARENT_PID BASE_URL
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "deps/node_install.hpp"
#include "support/fake_app.hpp"

int main(int argc, char** argv) {
    using namespace brimor;
    if (argc != 3) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t parent = static_cast<pid_t>(std::atol(argv[1]));
    test::FakeApp app;
    app.endpoints_.nodejs = argv[2];
    app.endpoints_.uv = argv[2];
    if (::write(1, "r", 1) != 1) return 1;
    (void)install_runtime_dependencies(app, true, std::chrono::seconds(30));
    while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
