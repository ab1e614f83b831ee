/*
 * Writes the message and a line feed to standard error, flushes, then aborts.
 */
#include <cstdio>
#include <cstdlib>

#include "base/fail_fast.hpp"

namespace brimor::detail {

[[noreturn]] void fail_fast(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace brimor::detail
