/*
 * Checks reserve_fresh: afterwards a string keeps its bytes and has at least the capacity asked,
 * whether that is below, near or far above what it holds. On Linux a 64 MiB reservation must be
 * mapped with huge pages and a 1 MiB one not.
 */
#include <gtest/gtest.h>

#include "os/memory.hpp"
#include "support/mappings.hpp"

namespace brimor::os {
namespace {

TEST(FreshBuffer, ReserveKeepsTheBytesAndGivesTheRoom) {
    struct Case {
        std::size_t held, asked;
    } cases[] = {{0, 100}, {10, 5}, {3, 9 << 20}, {5 << 20, 12 << 20}};
    for (auto& c : cases) {
        std::string s(c.held, 'x');
        // A letter every 4093 bytes makes any lost or shifted region show up in the comparison.
        for (std::size_t i = 0; i < s.size(); i += 4093) s[i] = static_cast<char>('a' + i % 26);
        const std::string before = s;
        reserve_fresh(s, c.asked);
        EXPECT_GE(s.capacity(), c.asked);
        EXPECT_EQ(s, before);
        s.append(c.asked > c.held ? c.asked - c.held : 0, 'y');  // the new room is usable
        EXPECT_EQ(s.compare(0, before.size(), before), 0);
    }
}

#ifdef __linux__
TEST(FreshBuffer, LargeBuffersAskForHugePagesSmallOnesDoNot) {
    if (!test::kernel_has_huge_pages()) GTEST_SKIP() << "kernel without huge pages";
    std::string large, small;
    reserve_fresh(large, 64 << 20);
    reserve_fresh(small, 1 << 20);
    const std::string flags = test::vm_flags_of(large.data() + (32 << 20));
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    EXPECT_EQ(test::vm_flags_of(small.data() + (512 << 10)).find(" hg"), std::string::npos);
}
#endif

}  // namespace
}  // namespace brimor::os
