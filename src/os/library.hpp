#pragma once
// Shared libraries opened by their runtime name, for the libraries the program loads only when
// an operation first needs them. A library once opened stays open for the life of the process.
#include <string>

#include "base/result.hpp"

namespace brimor::os {

// The library `name` (a runtime name such as "libcurl.so.4"), its own dependencies resolved and
// its symbols kept to itself. Fails with the system's reason.
Result<void*> open_library(const std::string& name);

// The address of the function `name` in an opened library; none when it has no such function.
void* library_function(void* library, const char* name);

}  // namespace brimor::os
