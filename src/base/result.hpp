#pragma once
// Errors are display text: every fallible operation returns its value or a message.
#include <expected>
#include <string>

namespace brimor {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

// A broken internal invariant: write to standard error and abort, never reply.
[[noreturn]] void fatal(const std::string& message);

}  // namespace brimor
