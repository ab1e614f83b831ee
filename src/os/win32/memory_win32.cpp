/*
 * Win32 version of the fresh-buffer advice, which takes no action.
 */
#include "os/memory.hpp"

namespace brimor::os {

// Ignores both arguments, so any pointer and size, even null or zero, are accepted.
void advise_fresh_buffer(void*, std::size_t) noexcept {}

}  // namespace brimor::os
