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
                auto pending = await_blocking(std::move(job), "cancelled: ");  // a named local: the g++ 12 work-around of await_blocking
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

// The job runs on a blocking thread, never on a worker; its value reaches the awaiting task,
// which resumes on a worker.
TEST(BlockingPool, TheJobRunsOffTheWorkersAndTheTaskResumesOnOne) {
    auto on_worker = [] { return worker_pool().get_executor().running_in_this_thread(); };
    std::promise<std::pair<Result<bool>, bool>> answer;
    asio::co_spawn(
        worker_pool(),
        [&]() -> asio::awaitable<void> {
            auto job = [&]() -> Result<bool> { return !on_worker(); };
            auto pending = await_blocking(std::move(job), "cancelled: ");  // a named local: the g++ 12 work-around of await_blocking
            auto r = co_await std::move(pending);
            answer.set_value({std::move(r), on_worker()});
        },
        asio::detached);
    auto f = answer.get_future();
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    auto [job_off_workers, resumed_on_worker] = f.get();
    ASSERT_TRUE(job_off_workers) << job_off_workers.error();
    EXPECT_TRUE(*job_off_workers);
    EXPECT_TRUE(resumed_on_worker);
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
