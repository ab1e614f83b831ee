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

#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace brimor {

// Threads for blocking jobs, as many as there are jobs at once: a job that finds no idle thread
// gets a new one (up to a ceiling far above any use), since a job may hold its thread for
// minutes (a sign-in waits up to 300 s for the browser) and a fixed few would make later jobs
// wait behind it. A thread idle for `keep_idle` ends. Threads are detached: the program ends
// without waiting for a job still running.
class BlockingPool {
public:
    BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_idle);
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    // Must outlive its threads: the program's pool is never destroyed, a test's waits for
    // threads() to reach 0 first.
    ~BlockingPool() = default;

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

asio::thread_pool& worker_pool();
BlockingPool& blocking_pool();

namespace detail {
// Runs `hand_back` (a post to the workers) unless the worker pool is being destroyed at the
// program's end; false then, and nothing ran.
bool while_workers_run(const std::function<void()>& hand_back);
}  // namespace detail

// Runs `fn` on the blocking pool and resumes the awaiting task on its own executor with the
// value. Exceptions are not caught here: they are rethrown into the awaiting task.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_on_blocking_pool(F fn) {
    using T = std::invoke_result_t<F>;
    // Work-around(g++ 12): it destroys the captures of a lambda temporary built inside the
    // co_await expression twice, so the initiation and its awaitable are named locals, which live
    // in our frame until the job has finished. Can go, with every "named local" that refers here,
    // once the build's compiler is newer than g++ 12 and the task commands' tests pass with the
    // lambdas inline.
    auto start = [fn = std::move(fn)](auto handler) mutable {
        // Keeps the awaiting task's executor running until the answer has been handed back.
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        blocking_pool().post([fn = std::move(fn), handler = std::move(handler), work = std::move(work)]() mutable {
            std::exception_ptr error;
            std::optional<T> value;
            try {
                value.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
            auto answer = [handler = std::move(handler), error, value = std::move(value)]() mutable {
                std::move(handler)(error, std::move(value));
            };
            bool handed = detail::while_workers_run([&] {
                asio::post(work.get_executor(), std::move(answer));
                work.reset();
            });
            if (!handed) {
                // The program is ending: what belongs to the workers is left to the process's end.
                (void)new auto(std::move(answer));
                (void)new auto(std::move(work));
            }
        });
    };
    auto done = asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<T>)>(
        std::move(start), asio::use_awaitable);
    std::optional<T> value = co_await std::move(done);
    co_return std::move(*value);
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
