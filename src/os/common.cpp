// Platform-neutral parts of the OS layer: path text and the application folder.
#include "base/text.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor::os {

std::string display(const fs::path& p) { return lossy_utf8(p.string()); }

Result<std::string> exact_utf8(const fs::path& p) {
    std::string s = p.string();
    if (!is_valid_utf8(s)) return fail(kInvalidUtf8Path);
    return s;
}

fs::path path_from_utf8(std::string_view text) {
    try {
        return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    } catch (...) {
        // Not valid UTF-8 where paths are wide: keep what can be read.
        auto lossy = lossy_utf8(text);
        return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(lossy.data()), lossy.size()));
    }
}

std::string path_arg_text(const fs::path& p) {
    try {
        auto u8 = p.u8string();
        return std::string(u8.begin(), u8.end());
    } catch (...) {
        return display(p);
    }
}

Result<std::string> read_to_string(const fs::path& p) {
    auto bytes = read_file(p);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Stream);
    return bytes;
}

Result<fs::path> roaming_app_dir(std::string_view identifier) {
    auto roaming = known_folder_path(KnownFolder::RoamingAppData);
    if (!roaming) return fail("unknown path");
    return *roaming / path_from_utf8(identifier);
}

}  // namespace brimor::os
