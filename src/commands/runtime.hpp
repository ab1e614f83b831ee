#pragma once
// The async task runtime: a worker pool for the task commands and a separate blocking pool for
// their long blocking jobs.
#include <functional>
#include <type_traits>

#define ASIO_STANDALONE 1
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace brimor {

asio::thread_pool& worker_pool();
asio::thread_pool& blocking_pool();

// Runs `fn` on the blocking pool and resumes the awaiting task with its value. A fault inside
// the job ends the process (exceptions are not caught here; asio rethrows into the task,
// which the task spawner treats as fatal).
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_on_blocking_pool(F fn) {
    using T = std::invoke_result_t<F>;
    // A named local: g++ 12 destroys the captures of a lambda temporary built inside the
    // co_await expression twice. This one lives in our frame until the job has finished.
    auto job = [fn = std::move(fn)]() mutable -> asio::awaitable<T> { co_return fn(); };
    co_return co_await asio::co_spawn(blocking_pool(), std::move(job), asio::use_awaitable);
}

}  // namespace brimor
