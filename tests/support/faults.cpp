/*
 * Runs an operation once with injection off to count its file-system changes. It then runs it once
 * per change, with that change made to fail. Starting state is reset before every run, and each
 * run is judged by the caller's check.
 */
#include "support/faults.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "os/fs.hpp"
#include "os/test_switches.hpp"

namespace brimor::test {

FaultSweep sweep_failing_changes(const std::string& what, const std::function<void()>& reset,
                                 const std::function<void()>& run, const std::function<void(std::size_t n)>& check) {
    FaultSweep sweep;
    reset();
    os::fail_nth_fs_change_for_tests(0);
    run();
    sweep.changes = os::fs_changes_for_tests();
    check(0);
    // For changes = 3, the runs are n = 1, 2, 3. The sweep stops early after a fatal gtest
    // failure.
    for (std::size_t n = 1; n <= sweep.changes && !::testing::Test::HasFatalFailure(); ++n) {
        reset();
        os::fail_nth_fs_change_for_tests(n);
        run();
        // The switch is turned off before check(n), so checking code can touch the file system
        // normally.
        os::fail_nth_fs_change_for_tests(0);
        ++sweep.cases;
        check(n);
    }
    std::printf("fault injection: %s: %zu changes, %zu cases with one failing\n", what.c_str(), sweep.changes, sweep.cases);
    return sweep;
}

std::string injected_fault_text() { return os::injected_fs_fault_text(); }

}  // namespace brimor::test
