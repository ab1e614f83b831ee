#pragma once
// The end of a fatal error: the message and a line feed go to standard error as they are, then
// the process stops at once, running no handler, destructor or exit code. Each system has its
// own (fail_fast_posix.cpp, fail_fast_win32.cpp).
#include <string_view>

namespace brimor::detail {

[[noreturn]] void fail_fast(std::string_view message);

}  // namespace brimor::detail
