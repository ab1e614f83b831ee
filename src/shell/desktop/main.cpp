// zelvane-brimor: the desktop program.
#include <cstdio>
#include <cstdlib>

#include "lib/app_main.hpp"
#include "shell/desktop/desktop_shell.hpp"

int main() {
    int code = brimor::app_main(brimor::shell::build_generated_context, brimor::shell::run_desktop_shell);
    // Nothing of ours runs at shutdown: running tasks and their blocking jobs are abandoned, not
    // joined (the pools' destructors would wait for them).
    std::fflush(nullptr);
    std::_Exit(code);
}
