#pragma once
// A command called in this process the whole way a page's call goes: through the shell's
// route_call, then the dispatcher, with the wait for its answer (a task's too). Command tests
// need neither the test host nor a web view.
//
//   auto r = test::invoke("get_log_tail", {{"offset", 0}});
//   ASSERT_TRUE(r.handled);
//   EXPECT_EQ(r.reply, Result<std::string>(R"({"content":"",...})"));
//
// Tests that include it link brimor_shell.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "lib/dispatcher.hpp"
#include "shell/channel.hpp"
#include "support/fake_app.hpp"

namespace brimor::test {

struct Invoked {
    bool handled = false;  // false: not a command name; the reply is then the channel's rejection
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
    const std::string rejection = not_found_text(command);
    shell::route_call(std::move(command), CommandArgs{std::move(args), raw_bytes}, std::move(app),
                      [answer](Result<std::string> r) { answer->set_value(std::move(r)); });
    Invoked out;
    if (future.wait_for(wait) == std::future_status::ready) out.reply = future.get();
    out.handled = !(out.reply && !*out.reply && out.reply->error() == rejection);
    return out;
}

}  // namespace brimor::test
