#pragma once
// The test host's application shell: events appended to a file, a UI queue run by main().
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "base/app_handle.hpp"

namespace brimor::testhost {

class ConsoleApp : public AppHandle {
public:
    ConsoleApp(std::optional<std::filesystem::path> events_file, Endpoints endpoints)
        : events_file_(std::move(events_file)), endpoints_(std::move(endpoints)) {}

    void emit(std::string_view event, const nlohmann::json& payload) override;
    Result<std::filesystem::path> app_data_dir() const override;
    void run_on_ui(std::function<void()> fn) override;
    const Endpoints& endpoints() const override { return endpoints_; }

    // Runs queued UI work until `done` returns true.
    void run_ui_until(const std::function<bool()>& done);

private:
    std::optional<std::filesystem::path> events_file_;
    Endpoints endpoints_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace brimor::testhost
