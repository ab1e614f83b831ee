#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "os/memory.hpp"

namespace brimor::os {
namespace {

TEST(FreshBuffer, ReserveKeepsTheBytesAndGivesTheRoom) {
    struct Case {
        std::size_t held, asked;
    } cases[] = {{0, 100}, {10, 5}, {3, 9 << 20}, {5 << 20, 12 << 20}};
    for (auto& c : cases) {
        std::string s(c.held, 'x');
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
// The mapping holding `p` as /proc/self/smaps describes it: its VmFlags line.
std::string vm_flags_of(const void* p) {
    auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.starts_with("VmFlags:")) return line;
    }
    return {};
}

TEST(FreshBuffer, LargeBuffersAskForHugePagesSmallOnesDoNot) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "kernel without huge pages";
    std::string large, small;
    reserve_fresh(large, 64 << 20);
    reserve_fresh(small, 1 << 20);
    const std::string flags = vm_flags_of(large.data() + (32 << 20));
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    EXPECT_EQ(vm_flags_of(small.data() + (512 << 10)).find(" hg"), std::string::npos);
}
#endif

}  // namespace
}  // namespace brimor::os
