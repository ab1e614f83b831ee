#include <gtest/gtest.h>

#include <pthread.h>

#include "lib/app_main.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::FakeApp;
using brimor::test::Sandbox;

TEST(Entry, ContextThreadHasAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool ran = false;
    ASSERT_TRUE(run_on_context_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        ran = true;
    }));
    EXPECT_TRUE(ran);  // waited for
    EXPECT_GE(stack, kContextThreadStack);
}

TEST(Entry, SetupHookStoresTheHandleForTheLogger) {
    Sandbox sb;
    reset_log_state_for_tests();
    sb.start_log();
    log_info("before");
    auto app = std::make_shared<FakeApp>();
    ASSERT_TRUE(setup_app(app));
    log_info("after");
    // The start-up duties run after the handle is stored, so their lines reach the page too.
    auto lines = app->events_named("log-line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].second.get<std::string>().ends_with("[INFO] Zelvane Brimor started"));
    EXPECT_TRUE(lines[3].second.get<std::string>().ends_with("[INFO] after"));
    // Set once: a second hook keeps the first handle.
    auto other = std::make_shared<FakeApp>();
    ASSERT_TRUE(setup_app(other));
    log_info("again");
    EXPECT_TRUE(other->events.empty());
    EXPECT_EQ(app->events_named("log-line").size(), 8u);
    reset_log_state_for_tests();
}
