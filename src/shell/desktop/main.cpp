// zelvane-brimor: the desktop program.
#include <cstdio>
#include <cstdlib>

#include "lib/app_main.hpp"
#include "shell/desktop/desktop_shell.hpp"
#include "shell/desktop/stage_marks.hpp"

namespace {

brimor::Result<brimor::shell::AppContext> build_context() {
    BRIMOR_STAGE("log path fixed, context thread running");
    auto ctx = brimor::shell::build_generated_context();
    BRIMOR_STAGE("context built");
    return ctx;
}

}  // namespace

int main() {
    BRIMOR_STAGE("main entered");
    int code = brimor::app_main(build_context, brimor::shell::run_desktop_shell);
    // Nothing of ours runs at shutdown: running tasks and their blocking jobs are abandoned, not
    // joined (the pools' destructors would wait for them).
    std::fflush(nullptr);
    std::_Exit(code);
}
