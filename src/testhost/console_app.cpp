/*
 * Writes events as lines to an optional file, and runs UI work that run_on_ui queues from any
 * thread on whichever thread calls run_ui_until.
 */
#include "testhost/console_app.hpp"

#include "base/identity.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor::testhost {

void ConsoleApp::emit(std::string_view event, const nlohmann::json& payload) {
    if (!events_file_) return;
    std::string line(event);
    line += ' ';
    // One line per event: compact JSON, with invalid UTF-8 replaced instead of throwing.
    line += payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    (void)os::append_once(*events_file_, line);
}

Result<std::filesystem::path> ConsoleApp::app_data_dir() const { return os::roaming_app_dir(kAppIdentifier); }

void ConsoleApp::run_on_ui(std::function<void()> fn) {
    {
        std::lock_guard lk(mu_);
        queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
}

void ConsoleApp::run_ui_until(const std::function<bool()>& done) {
    while (true) {
        std::function<void()> fn;
        {
            std::unique_lock lk(mu_);
            // The loop returns only once the queue is empty, so queued work is drained before
            // done() can end it.
            cv_.wait(lk, [&] { return !queue_.empty() || done(); });
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so fn may queue more work.
        fn();
    }
}

}  // namespace brimor::testhost
