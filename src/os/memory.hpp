#pragma once
// Large buffers filled once (a whole log read, a reply's text, the script that carries it).
#include <cstddef>
#include <string>

namespace brimor::os {

// Tells the system that [data, data + size), not yet touched, is one large buffer about to be
// filled. Each first touch of a 4 KiB page is a page fault, and on some virtual machines those
// faults, not the copying, are most of what a 100 MB read or reply costs. Linux: transparent huge
// pages for the buffer's 2 MiB-aligned interior, where the system gives them on request. Windows:
// nothing (its large pages need a privilege and locked memory).
void advise_fresh_buffer(void* data, std::size_t size) noexcept;

// Room for `n` bytes in `s`; a new buffer is advised as above past the bytes it already holds.
inline void reserve_fresh(std::string& s, std::size_t n) {
    if (n <= s.capacity()) return;
    s.reserve(n);
    advise_fresh_buffer(s.data() + s.size(), s.capacity() - s.size());
}

}  // namespace brimor::os
