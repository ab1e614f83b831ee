// The task runtime's blocking pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/runtime.hpp"

#include <asio/detached.hpp>

namespace brimor {
namespace {

using namespace std::chrono_literals;

// Nothing limits how many blocking jobs run at once (a sign-in holds its thread for minutes):
// jobs that each wait until all of them have started all finish, more of them than the worker
// threads and the pool's first threads together.
TEST(BlockingPool, EveryJobRunsAtOnceHoweverManyAreWaiting) {
    constexpr int kJobs = 40;
    std::mutex mu;
    std::condition_variable cv;
    int started = 0;
    std::vector<std::future<Result<bool>>> done;
    for (int i = 0; i < kJobs; ++i) {
        auto answer = std::make_shared<std::promise<Result<bool>>>();
        done.push_back(answer->get_future());
        auto job = [&]() -> Result<bool> {
            std::unique_lock lk(mu);
            ++started;
            cv.notify_all();
            // Bounded, so that a pool that does hold jobs back fails here instead of hanging.
            return cv.wait_for(lk, 20s, [&] { return started == kJobs; });
        };
        asio::co_spawn(
            worker_pool(),
            [job, answer]() mutable -> asio::awaitable<void> {
                auto pending = await_blocking(std::move(job), "cancelled: ");  // a named local: the g++ 12 work-around of run_on_blocking_pool
                answer->set_value(co_await std::move(pending));
            },
            asio::detached);
    }
    for (auto& d : done) {
        ASSERT_EQ(d.wait_for(60s), std::future_status::ready);
        auto r = d.get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(*r);
    }
    EXPECT_EQ(started, kJobs);
}

// A job's value and an exception it throws reach the awaiting task.
TEST(BlockingPool, ValuesAndExceptionsReachTheAwaitingTask) {
    std::promise<std::string> answer;
    asio::co_spawn(
        worker_pool(),
        [&]() -> asio::awaitable<void> {
            std::string out;
            auto value = run_on_blocking_pool([] { return std::string("value"); });
            out += co_await std::move(value);
            auto thrower = run_on_blocking_pool([]() -> int { throw std::runtime_error("thrown"); });
            try {
                (void)co_await std::move(thrower);
            } catch (const std::runtime_error& e) {
                out += std::string(" ") + e.what();
            }
            answer.set_value(out);
        },
        asio::detached);
    auto f = answer.get_future();
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(f.get(), "value thrown");
}

// Waits up to 10 s for `done`.
template <class F>
bool eventually(F done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// The pool grows with its jobs up to its ceiling, where later jobs wait their turn, and a
// thread idle for the keep-alive time ends.
TEST(BlockingPool, GrowsToItsCeilingAndIdleThreadsEnd) {
    BlockingPool pool(3, 50ms);
    std::atomic<int> running{0}, peak{0}, finished{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 10; ++i)
        pool.post([&, released] {
            int now = ++running;
            for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {
            }
            released.wait();
            --running;
            ++finished;
        });
    ASSERT_TRUE(eventually([&] { return running == 3; }));
    EXPECT_EQ(pool.threads(), 3u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(peak, 3);
    release.set_value();
    ASSERT_TRUE(eventually([&] { return finished == 10; }));
    EXPECT_TRUE(eventually([&] { return pool.threads() == 0; }));
}

}  // namespace
}  // namespace brimor
