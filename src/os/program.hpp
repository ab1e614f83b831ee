#pragma once
// This program's own start: its arguments and its standard streams.
#include <string>
#include <vector>

namespace brimor::os {

// The arguments after the program's name, as UTF-8. POSIX: argv as given. Windows: from the
// wide command line (argv holds the ANSI code page's rendering, which loses characters).
std::vector<std::string> program_args(int argc, char** argv);

// Standard input, output and error carry bytes unchanged (Windows: no "\n" to "\r\n" turning).
void binary_stdio();

}  // namespace brimor::os
