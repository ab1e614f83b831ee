#include "commands/runtime.hpp"

#include <thread>

namespace brimor {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_idle)
    : max_threads_(max_threads), keep_idle_(keep_idle) {}

void BlockingPool::post(std::move_only_function<void()> job) {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(job));
    // Every queued job that no idle thread will take gets a thread of its own.
    if (jobs_.size() > idle_ && threads_ < max_threads_) {
        try {
            std::thread([this] { run(); }).detach();
            ++threads_;
            return;
        } catch (const std::system_error&) {
            // The system gives no more threads: the job waits for one of ours to come free.
            if (threads_ == 0) fatal("no thread can be started for a blocking job");
        }
    }
    wake_.notify_one();
}

std::size_t BlockingPool::threads() const {
    std::lock_guard lk(mu_);
    return threads_;
}

void BlockingPool::run() {
    std::unique_lock lk(mu_);
    for (;;) {
        if (jobs_.empty()) {
            ++idle_;
            bool woken = wake_.wait_for(lk, keep_idle_, [this] { return !jobs_.empty(); });
            --idle_;
            if (!woken) {
                --threads_;
                return;
            }
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lk.unlock();
        job();
        job = nullptr;  // the job's captures go before the lock is taken again
        lk.lock();
    }
}

// Never destroyed, only stopped at the program's end: a task running then finishes before what
// it may use goes, and an answer a blocking job hands back later waits in the stopped pool,
// where nothing runs it.
asio::thread_pool& worker_pool() {
    static auto* pool = new asio::thread_pool(4);
    static struct Stop {
        ~Stop() {
            pool->stop();
            pool->join();
        }
    } stop;
    return *pool;
}

// Never destroyed, and its threads are detached: the program ends without waiting for a job
// still running. The ceiling and the idle time are those of the usual async runtimes' pools.
BlockingPool& blocking_pool() {
    static auto* pool = new BlockingPool(512, std::chrono::seconds(10));
    return *pool;
}

}  // namespace brimor
