// Ends in a fatal error, for the test of how a fatal error ends the process.
#include "base/result.hpp"

int main() { brimor::fatal("broken invariant: the test asked for it"); }
