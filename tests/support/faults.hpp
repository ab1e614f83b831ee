#pragma once
// Fault injection through the OS layer's switch (os::fail_nth_fs_change_for_tests): an operation
// runs once to count the changes it makes to the file system, then once per change with that
// change failing.
//
//   auto sweep = test::sweep_failing_changes("settings save", reset, [&] { r = save(...); },
//                                            [&](std::size_t n) { EXPECT_...(r) << n; });
#include <cstddef>
#include <functional>
#include <string>

namespace brimor::test {

struct FaultSweep {
    std::size_t changes = 0;  // changes the operation makes when nothing fails
    std::size_t cases = 0;    // runs with one change failing
};

// `reset` puts the starting state back before every run; `run` runs the operation; `check(n)`
// judges the run in which the n-th change failed, with the switch off again. The clean run comes
// first and is judged as check(0). Prints one line with the counts, named `what`.
FaultSweep sweep_failing_changes(const std::string& what, const std::function<void()>& reset,
                                 const std::function<void()>& run, const std::function<void(std::size_t n)>& check);

// The text every injected failure reports: the system's input/output error.
std::string injected_fault_text();

}  // namespace brimor::test
