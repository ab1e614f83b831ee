#include "os/library.hpp"
#include "os/win32/text_win32.hpp"

namespace brimor::os {

Result<void*> open_library(const std::string& name) {
    auto wide = win32::to_wide(name, "library name contains invalid UTF-8 characters");
    if (!wide) return fail(wide.error());
    // Only the system folder and the program's own: never the current folder.
    if (HMODULE m = ::LoadLibraryExW(wide->c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return static_cast<void*>(m);
    return win32::fail_last();
}

void* library_function(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace brimor::os
