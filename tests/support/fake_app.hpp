#pragma once
// An application handle for tests: records events, runs UI work at once.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/app_handle.hpp"
#include "base/identity.hpp"
#include "os/env.hpp"

namespace brimor::test {

class FakeApp : public AppHandle {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lk(mu);
        events.emplace_back(std::string(event), payload);
    }
    Result<std::filesystem::path> app_data_dir() const override { return os::roaming_app_dir(kAppIdentifier); }
    void run_on_ui(std::function<void()> fn) override { fn(); }
    const Endpoints& endpoints() const override { return endpoints_; }

    std::vector<std::pair<std::string, nlohmann::json>> events_named(const std::string& name) {
        std::lock_guard lk(mu);
        std::vector<std::pair<std::string, nlohmann::json>> out;
        for (auto& e : events)
            if (e.first == name) out.push_back(e);
        return out;
    }

    std::mutex mu;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    // The service endpoints as shipped (the text the entries carry and the sign-ins key on);
    // every download host a closed loopback port, so a test that forgets to point one at its
    // server fails at once instead of reaching the real host.
    Endpoints endpoints_ = [] {
        Endpoints e = shipped_endpoints();
        e.nodejs = e.uv = e.github_api = e.github = "http://127.0.0.1:9";
        return e;
    }();
};

}  // namespace brimor::test
