/*
 * Passes the arguments after the program name through unchanged; stdio needs nothing here.
 */
#include "os/program.hpp"

namespace brimor::os {

std::vector<std::string> program_args(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void binary_stdio() {}

}  // namespace brimor::os
