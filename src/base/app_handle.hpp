#pragma once
// The application shell as the back end sees it: events to the page, the roaming application
// folder, hand-over to the UI thread. The desktop shell, the test host and the tests' stand-in
// implement it.
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/endpoints.hpp"
#include "base/result.hpp"

namespace brimor {

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event to every web view; the result is not reported.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
    // The roaming application folder (RoamingAppData joined with the identifier), not created.
    // Fails with "unknown path" when the known folder cannot be resolved.
    virtual Result<std::filesystem::path> app_data_dir() const = 0;
    // Runs `fn` on the UI thread (later, in order).
    virtual void run_on_ui(std::function<void()> fn) = 0;
    // Network addresses; the shipped program always answers shipped_endpoints().
    virtual const Endpoints& endpoints() const = 0;
};

}  // namespace brimor
