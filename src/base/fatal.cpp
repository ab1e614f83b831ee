#include <cstdio>
#include <cstdlib>

#include "base/result.hpp"

namespace brimor {

[[noreturn]] void fatal(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace brimor
