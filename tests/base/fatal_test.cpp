/*
 * Runs a helper that calls brimor::fatal and checks that it prints the message to stderr and ends
 * with the platform's fail-fast exit status.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "os/process.hpp"

namespace {

#ifdef _WIN32
// The system's fail-fast, as __fastfail ends a process: STATUS_STACK_BUFFER_OVERRUN.
constexpr std::int32_t kFailFastStatus = static_cast<std::int32_t>(0xC0000409u);
#else
// The exit code expected when the helper is ended by SIGABRT, signal 6: 128 + 6 = 134.
constexpr std::int32_t kFailFastStatus = 128 + 6;  // SIGABRT
#endif

}  // namespace

TEST(Fatal, WritesTheMessageThenEndsByTheSystemsFailFast) {
    auto r = brimor::os::run_process(FATAL_HELPER, {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, kFailFastStatus);
    EXPECT_EQ(r->err, "broken invariant: the test asked for it\n");
    EXPECT_EQ(r->out, "");
}
