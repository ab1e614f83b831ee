/*
 * Reads the arguments from the process's wide command line as UTF-8, ignoring argv, and switches
 * the standard streams to binary mode.
 */
#include "os/program.hpp"

#include "os/win32/text_win32.hpp"  // windows.h first

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace brimor::os {

std::vector<std::string> program_args(int, char**) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> out;
    if (!wide) return out;
    // Starts at 1 to skip the program's name.
    for (int i = 1; i < n; ++i) out.push_back(win32::from_wide(wide[i]));
    ::LocalFree(wide);
    return out;
}

void binary_stdio() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace brimor::os
