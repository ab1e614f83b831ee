/*
 * Sends the message to the system's fail_fast, which never returns.
 */
#include "base/fail_fast.hpp"
#include "base/result.hpp"

namespace brimor {

[[noreturn]] void fatal(const std::string& message) { detail::fail_fast(message); }

}  // namespace brimor
