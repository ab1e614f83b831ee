#include <sys/mman.h>

#include <cstdint>

#include "os/memory.hpp"

namespace brimor::os {

void advise_fresh_buffer(void* data, std::size_t size) noexcept {
    // Below two huge pages the faults saved do not pay for the call.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 2 * kHuge) return;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    // Advice only: where huge pages are off or refused the buffer is filled as before.
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace brimor::os
