#pragma once
// The async task runtime: a worker pool for the task commands and a separate blocking pool for
// their long blocking jobs.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "base/result.hpp"

#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/execution.hpp>
#include <asio/execution_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace brimor {

// Threads for blocking jobs, as many as there are jobs at once: a job that finds no idle thread
// gets a new one (up to a ceiling far above any use), since a job may hold its thread for
// minutes (a sign-in waits up to 300 s for the browser) and a fixed few would make later jobs
// wait behind it. A thread idle for `keep_idle` ends. Threads are detached: the program ends
// without waiting for a job still running. (asio's thread_pool starts all its threads at once
// and keeps them: 512 idle threads, or a ceiling that holds jobs back.)
class BlockingPool : public asio::execution_context {
public:
    // The pool as an asio executor, for co_spawn: every function it is given runs on the pool.
    class Executor {
    public:
        explicit Executor(BlockingPool& pool) noexcept : pool_(&pool) {}
        asio::execution_context& query(asio::execution::context_t) const noexcept { return *pool_; }
        static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
            return asio::execution::blocking.never;
        }
        Executor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }
        template <class F>
        void execute(F f) const {
            pool_->post(std::move(f));
        }
        bool operator==(const Executor&) const noexcept = default;

    private:
        BlockingPool* pool_;
    };

    BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_idle);
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    // Must outlive its threads: the program's pool is never destroyed, a test's waits for
    // threads() to reach 0 first.
    ~BlockingPool() = default;

    Executor get_executor() noexcept { return Executor(*this); }
    void post(std::move_only_function<void()> job);
    std::size_t threads() const;  // running now, busy or idle

private:
    void run();

    const std::size_t max_threads_;
    const std::chrono::milliseconds keep_idle_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    std::deque<std::move_only_function<void()>> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

// Both are never destroyed: a blocking job that ends while the program ends still finds the
// pool it hands its answer to.
asio::thread_pool& worker_pool();
BlockingPool& blocking_pool();

// How a task awaits a blocking job (one returning a Result): the job runs on the blocking pool
// and the task resumes on its own executor with the value, holding no worker meanwhile. A fault
// inside the job (an exception it throws) ends the process; the runtime's own cancellation of
// the job answers "{prefix}{what}".
template <class F>
asio::awaitable<std::invoke_result_t<F>> await_blocking(F job, std::string prefix) {
    using R = std::invoke_result_t<F>;
    auto guarded = [job = std::move(job)]() mutable -> asio::awaitable<R> {
        try {
            co_return job();
        } catch (const std::exception& e) {
            fatal(std::string("fatal error in a blocking job: ") + e.what());
        } catch (...) {
            fatal("fatal error in a blocking job");
        }
    };
    // Work-around(g++ 12): it destroys the captures of a lambda temporary built inside the
    // co_await expression twice, so the job and the awaitable are named locals, which live in
    // our frame until the job has finished; a task awaits this one through a named local too.
    // Can go, with every "named local" that refers here, once the build's compiler is newer than
    // g++ 12 and the task commands' tests pass with the lambdas inline.
    auto pending = asio::co_spawn(blocking_pool().get_executor(), std::move(guarded), asio::use_awaitable);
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
