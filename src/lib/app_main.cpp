/*
 * Stores the app handle and runs the start-up duties, and runs a function on a thread with a
 * larger stack.
 */
#include "lib/app_main.hpp"

#include "os/thread.hpp"

namespace brimor {

Status setup_app(std::shared_ptr<AppHandle> app) {
    // Taken before the pointer is moved into storage.
    AppHandle& handle = *app;
    store_app_handle(std::move(app));
    return run_startup_duties(handle);
}

Status run_on_context_thread(const std::function<void()>& fn) {
    if (auto st = os::run_on_thread_with_stack(fn, kContextThreadStack); !st)
        return fail("unable to create thread with 8MiB stack: " + st.error());
    return {};
}

}  // namespace brimor
