// Platform-neutral parts of the OS layer: UTF-8 checks and path text.
#include <cstring>
#include <map>
#include <mutex>

#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor {

[[noreturn]] void fatal(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace brimor

namespace brimor::os {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when invalid.
std::size_t utf8_seq_len(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto n = utf8_seq_len(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto n = utf8_seq_len(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skip the maximal invalid prefix one byte at a time, as most decoders do.
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && utf8_seq_len(s, i) == 0) ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

#ifndef _WIN32  // Windows paths are UTF-16: win32/text_win32.cpp
std::string display(const fs::path& p) { return lossy_utf8(p.string()); }

Result<std::string> exact_utf8(const fs::path& p) {
    std::string s = p.string();
    if (!is_valid_utf8(s)) return fail(kInvalidUtf8Path);
    return s;
}

Result<fs::path> path_from_utf8(std::string_view text) { return fs::path(std::string(text)); }
#endif

namespace {
std::mutex g_folders_mu;
std::map<KnownFolder, std::optional<std::filesystem::path>> g_folders;
}  // namespace

void set_known_folder_for_tests(KnownFolder folder, std::optional<std::filesystem::path> path) {
    std::lock_guard lk(g_folders_mu);
    g_folders[folder] = std::move(path);
}

void reset_known_folders_for_tests() {
    std::lock_guard lk(g_folders_mu);
    g_folders.clear();
}

std::optional<std::optional<std::filesystem::path>> detail::known_folder_override(KnownFolder folder) {
    std::lock_guard lk(g_folders_mu);
    auto it = g_folders.find(folder);
    if (it == g_folders.end()) return std::nullopt;
    return it->second;
}

Result<std::string> read_to_string(const fs::path& p) {
    auto bytes = read_file(p);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Stream);
    return bytes;
}

}  // namespace brimor::os
