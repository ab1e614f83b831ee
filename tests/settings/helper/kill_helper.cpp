// Saves two large settings records in turn without end, until it is killed or the test that
// started it is gone. Writes "r" to standard output once warmed up.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "kill_records.hpp"
#include "support/fake_app.hpp"

int main(int argc, char** argv) {
    using namespace brimor;
    if (argc != 2) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t parent = static_cast<pid_t>(std::atol(argv[1]));
    test::FakeApp app;
    const auto a = test::kill_test_settings(false), b = test::kill_test_settings(true);
    (void)test::settings_file_text(a);  // warm up on the same work without writing
    if (::write(1, "r", 1) != 1) return 1;
    while (::getppid() == parent) {
        (void)save_settings(app, a);
        (void)save_settings(app, b);
    }
    return 0;
}
