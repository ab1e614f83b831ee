// The system's fail-fast: the process ends with STATUS_STACK_BUFFER_OVERRUN and no handler of
// its own runs (the C runtime's abort would exit with 3).
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/fail_fast.hpp"

namespace brimor::detail {

[[noreturn]] void fail_fast(std::string_view message) {
    // Straight to the handle, past the C runtime's text mode, which would write "\r\n"; what the
    // runtime still holds goes first.
    std::fflush(stderr);
    std::string line(message);
    line += '\n';
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (err && err != INVALID_HANDLE_VALUE) ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    // __fastfail(FAST_FAIL_FATAL_APP_EXIT): mingw's headers lack the intrinsic, which is this
    // interrupt with the code in ecx.
    constexpr unsigned kFastFailFatalAppExit = 7;
    __asm__ volatile("int $0x29" : : "c"(kFastFailFatalAppExit) : "memory");
    __builtin_unreachable();
}

}  // namespace brimor::detail
