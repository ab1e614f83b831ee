#include "lib/app_main.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace brimor {

Status setup_app(std::shared_ptr<AppHandle> app) {
    AppHandle& handle = *app;
    store_app_handle(std::move(app));
    return run_startup_duties(handle);
}

namespace {

void* context_thread_main(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

Status run_on_context_thread(const std::function<void()>& fn) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_main, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace brimor
