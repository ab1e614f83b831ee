#pragma once
// Threads with a stack of a chosen size (std::thread cannot set one).
#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace brimor::os {

// Runs `fn` on a new thread whose stack is `stack_size` bytes and waits for it to end. Fails
// with the system's error text when the thread cannot be started; `fn` has not run then.
Status run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_size);

}  // namespace brimor::os
