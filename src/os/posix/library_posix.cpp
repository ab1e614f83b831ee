#include <dlfcn.h>

#include "os/library.hpp"

namespace brimor::os {

Result<void*> open_library(const std::string& name) {
    // Local: the symbols serve only the caller's table, never another library's references.
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = dlerror();
    return fail(why ? std::string(why) : "unknown error");
}

void* library_function(void* library, const char* name) {
    dlerror();
    return dlsym(library, name);
}

}  // namespace brimor::os
