#pragma once
// A command called in this process through the real dispatcher, as the page calls it, with the
// wait for its answer (a task's too): command tests need neither the test host nor a web view.
//
//   auto r = test::invoke("get_log_tail", {{"offset", 0}});
//   ASSERT_TRUE(r.handled);
//   EXPECT_EQ(r.reply, Result<std::string>(R"({"content":"",...})"));
//
// Tests that include it link brimor_lib.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "lib/dispatcher.hpp"
#include "support/fake_app.hpp"

namespace brimor::test {

struct Invoked {
    bool handled = false;                      // false: not a command name (the shell rejects it)
    std::optional<Result<std::string>> reply;  // the reply's compact JSON or the error text; none: no answer
};

// A task's answer is awaited for up to `wait`; a test that gets no reply fails on its own terms
// instead of hanging. A synchronous command has answered when the dispatcher returns.
inline Invoked invoke(std::string command, json::Json args = json::Json::object(),
                      std::shared_ptr<AppHandle> app = std::make_shared<FakeApp>(), bool raw_bytes = false,
                      std::chrono::seconds wait = std::chrono::seconds(120)) {
    // Shared with the reply channel, which may outlive this call when the wait runs out.
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto future = answer->get_future();
    Invoked out;
    out.handled = dispatch_command(CommandCall{{std::move(command), CommandArgs{std::move(args), raw_bytes}, std::move(app)},
                                               [answer](Result<std::string> r) { answer->set_value(std::move(r)); }});
    if (out.handled && future.wait_for(wait) == std::future_status::ready) out.reply = future.get();
    return out;
}

}  // namespace brimor::test
