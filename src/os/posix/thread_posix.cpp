/*
 * Runs a function on a new thread with a chosen stack size and waits for it, so the caller's
 * function object outlives the thread that calls it.
 */
#include <pthread.h>

#include "os/fs.hpp"
#include "os/thread.hpp"

namespace brimor::os {

namespace {

void* thread_main(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_size) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return fail(os_error_text(rc));
    // A refused stack size skips thread creation and returns that error's text.
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace brimor::os
