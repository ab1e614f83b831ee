#pragma once
// The process's memory mappings as Linux describes them, for the tests of buffers advised for
// huge pages.
#ifdef __linux__
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace brimor::test {

// The mapping holding `p` as /proc/self/smaps describes it: its VmFlags line (" hg" when it was
// advised for huge pages).
inline std::string vm_flags_of(const void* p) {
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

inline bool kernel_has_huge_pages() { return bool(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")); }

}  // namespace brimor::test
#endif
