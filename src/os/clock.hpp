#pragma once
#include <string>

namespace brimor::os {
// Local time now, formatted with strftime.
std::string local_time_format(const char* format);
}  // namespace brimor::os
