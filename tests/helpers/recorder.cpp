// Stand-in for a tool whose arguments a test checks (taskkill, PowerShell, an opener): appends
// its arguments to the record file, prints the given output and ends with the given code.
#include "stand_in.hpp"

int stand_in_main(std::vector<std::string> args) {
    auto s = stand_in::settings();
    stand_in::append_record(s.record, args);
    stand_in::write(stdout, s.out);
    stand_in::write(stderr, s.err);
    return s.exit_code;
}

STAND_IN_ENTRY
