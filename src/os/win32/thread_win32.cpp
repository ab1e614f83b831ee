// A thread with a chosen stack size: CreateThread reserves `stack_size` bytes for it (the
// reservation, not the initial commit, is what bounds the stack).
#include "os/thread.hpp"

#include "os/win32/text_win32.hpp"

namespace brimor::os {

namespace {

DWORD WINAPI thread_main(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

}  // namespace

Status run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_size) {
    win32::Handle thread(::CreateThread(nullptr, stack_size, thread_main, const_cast<std::function<void()>*>(&fn),
                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return win32::fail_last();
    ::WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

}  // namespace brimor::os
