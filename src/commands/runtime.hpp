#pragma once
// The async task runtime: a worker pool for the task commands and a separate blocking pool for
// their long blocking jobs.
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "base/result.hpp"

#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace brimor {

asio::thread_pool& worker_pool();
asio::thread_pool& blocking_pool();

// Runs `fn` on the blocking pool and resumes the awaiting task with its value. Exceptions are
// not caught here: asio rethrows them into the awaiting task.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_on_blocking_pool(F fn) {
    using T = std::invoke_result_t<F>;
    // Work-around(g++ 12): it destroys the captures of a lambda temporary built inside the
    // co_await expression twice, so the job is a named local, which lives in our frame until the
    // job has finished. Can go, with every "named local" that refers here, once the build's
    // compiler is newer than g++ 12 and the task commands' tests pass with the lambdas inline.
    auto job = [fn = std::move(fn)]() mutable -> asio::awaitable<T> { co_return fn(); };
    co_return co_await asio::co_spawn(blocking_pool(), std::move(job), asio::use_awaitable);
}

// How a task awaits a blocking job (one returning a Result): without holding a worker, and with
// one rule for what can go wrong. A fault inside the job (an exception it throws) ends the process;
// the runtime's own cancellation of the job answers "{prefix}{what}". Await the returned task
// through a named local (the g++ 12 work-around of run_on_blocking_pool).
template <class F>
asio::awaitable<std::invoke_result_t<F>> await_blocking(F job, std::string prefix) {
    using R = std::invoke_result_t<F>;
    auto guarded = [job = std::move(job)]() mutable -> R {
        try {
            return job();
        } catch (const std::exception& e) {
            fatal(std::string("fatal error in a blocking job: ") + e.what());
        } catch (...) {
            fatal("fatal error in a blocking job");
        }
    };
    // A named local: the g++ 12 work-around of run_on_blocking_pool.
    auto pending = run_on_blocking_pool(std::move(guarded));
    std::optional<R> done;
    std::string cancelled;
    try {
        done.emplace(co_await std::move(pending));
    } catch (const std::system_error& e) {
        if (e.code() != asio::error::operation_aborted) throw;
        cancelled = e.what();
    }
    if (!done) co_return fail(prefix + cancelled);
    co_return std::move(*done);
}

}  // namespace brimor
