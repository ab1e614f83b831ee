#pragma once
// PATH-style lists. The Windows rules: ";" separates, double quotes group and are dropped,
// empty elements are kept; on joining, an element holding ";" is quoted again. POSIX: ":".
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brimor::os {

std::vector<std::string> split_paths_windows(std::string_view list);
// Fails when an element holds a double quote (it cannot be written back).
Result<std::string> join_paths_windows(const std::vector<std::string>& elements);
std::vector<std::string> split_paths_posix(std::string_view list);
// Fails when an element holds ":".
Result<std::string> join_paths_posix(const std::vector<std::string>& elements);

// The platform's own rules.
std::vector<std::string> split_paths(std::string_view list);
Result<std::string> join_paths(const std::vector<std::string>& elements);
inline constexpr char kPathListSeparator =
#ifdef _WIN32
    ';';
#else
    ':';
#endif

}  // namespace brimor::os
