/*
 * Interposes the C library's file-changing calls so that, while a WriteGuard is alive, any write,
 * create, rename, removal or mode change whose resolved path falls outside the guarded root, and
 * every hard or symbolic link, aborts the process with the call and the path. Each wrapper looks
 * up the next definition of its function once, checks its path arguments through absolute and then
 * resolved, and forwards the call unchanged. The guard's constructor stores the root's resolved
 * path in g_root and sets g_active, and its destructor clears the flag, so checks only run inside
 * the guard's scope. fresh_scratch and expect_plain_tree give each input an empty folder and
 * afterwards check that it holds nothing but plain files and folders.
 */
#include "write_guard.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// When false, every wrapper forwards its call without any check.
std::atomic<bool> g_active{false};
std::string g_root;  // real path of the guarded folder

[[noreturn]] void violation(const char* call, const std::string& path) {
    fprintf(stderr, "\n==write guard== %s outside the extraction folder: %s (allowed: %s)\n", call, path.c_str(),
            g_root.c_str());
    abort();
}

// The path as the system would reach it: relative ones against the folder `dirfd` names.
std::string absolute(int dirfd, const char* path) {
    // If the base folder cannot be found, the path comes back relative, exactly as it was given.
    if (path[0] == '/') return path;
    char buf[PATH_MAX];
    std::string base;
    if (dirfd == AT_FDCWD) {
        if (!getcwd(buf, sizeof buf)) return path;
        base = buf;
    } else {
        // The descriptor's folder is read from its /proc link; readlink adds no terminator, hence
        // the one byte kept free and the length-based assign.
        std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
        if (n < 0) return path;
        base.assign(buf, static_cast<std::size_t>(n));
    }
    return base + "/" + path;
}

// "." and ".." resolved by text, then the longest existing leading part resolved by the system
// (links included); with `follow`, a last component that exists is resolved too.
std::string resolved(const std::string& abs, bool follow) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs once past the end so that the last component is flushed; ".." never climbs
    // above the root, so "/a/./b/../c" gives the parts [a, c].
    for (std::size_t i = 0; i <= abs.size(); ++i) {
        if (i < abs.size() && abs[i] != '/') continue;
        std::string part = abs.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // Without `follow`, the last component stays unresolved, so an unlink, rename or mkdir of a
    // link is judged by where the link sits rather than by its target.
    std::size_t keep = follow ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
    // Tries the longest prefix first and shortens it until realpath succeeds (zero parts means
    // "/"), then appends the rest as text: for [tmp, x, new] it tries "/tmp/x" and, if that folder
    // is missing, "/tmp", giving its real path plus "/x/new".
    for (std::size_t n = keep + 1; n-- > 0;) {
        std::string prefix;
        for (std::size_t i = 0; i < n; ++i) prefix += "/" + parts[i];
        if (prefix.empty()) prefix = "/";
        char buf[PATH_MAX];
        if (!realpath(prefix.c_str(), buf)) continue;
        std::string out = buf;
        // Avoids a doubled slash when realpath returned "/".
        for (std::size_t i = n; i < parts.size(); ++i) out += (out == "/" ? "" : "/") + parts[i];
        return out;
    }
    return abs;
}

void check(const char* call, int dirfd, const char* path, bool follow = false) {
    // A null path is passed through to the real call unchecked.
    if (!g_active || !path) return;
    std::string p = resolved(absolute(dirfd, path), follow);
    // The "/" is added so that a root ending in "build" does not admit a sibling "build2".
    if (p == g_root || p.starts_with(g_root + "/")) return;
    violation(call, p);
}

// Link paths are not resolved: while active, any link aborts, wherever it would point.
void check_link(const char* call, const char* path) {
    if (g_active) violation(call, path ? path : "");
}

// A read-only open without O_CREAT or O_TRUNC is not checked; O_TMPFILE is compared as a whole
// mask because it shares bits with O_DIRECTORY.
bool writes(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) || (flags & O_TMPFILE) == O_TMPFILE;
}

// RTLD_NEXT skips this object, so the lookup finds the C library's definition; the static_assert
// ensures that a function pointer round-trips through void*.
template <class F>
F real(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    void* p = dlsym(RTLD_NEXT, name);
    if (!p) {
        fprintf(stderr, "write guard: no %s in the C library\n", name);
        abort();
    }
    return reinterpret_cast<F>(p);
}

// Only with O_CREAT or O_TMPFILE does the caller pass a mode, and varargs promote it to int.
mode_t mode_arg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    // The static local means the dlsym lookup runs once, on the first call.
    static auto f = real<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    // Opening through a link writes to its target, hence `follow`.
    if (writes(flags)) check("open", AT_FDCWD, path, true);
    return f(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static auto f = real<int (*)(const char*, int, ...)>("open64");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags)) check("open64", AT_FDCWD, path, true);
    return f(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    static auto f = real<int (*)(int, const char*, int, ...)>("openat");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags)) check("openat", dirfd, path, true);
    return f(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    static auto f = real<int (*)(int, const char*, int, ...)>("openat64");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags)) check("openat64", dirfd, path, true);
    return f(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    static auto f = real<int (*)(const char*, mode_t)>("creat");
    check("creat", AT_FDCWD, path, true);
    return f(path, mode);
}

int creat64(const char* path, mode_t mode) {
    static auto f = real<int (*)(const char*, mode_t)>("creat64");
    check("creat64", AT_FDCWD, path, true);
    return f(path, mode);
}

int truncate(const char* path, off_t length) {
    static auto f = real<int (*)(const char*, off_t)>("truncate");
    check("truncate", AT_FDCWD, path, true);
    return f(path, length);
}

int mkdir(const char* path, mode_t mode) {
    static auto f = real<int (*)(const char*, mode_t)>("mkdir");
    // mkdir, rename, unlink and rmdir act on the name itself, so the last component is left
    // unresolved.
    check("mkdir", AT_FDCWD, path);
    return f(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    static auto f = real<int (*)(int, const char*, mode_t)>("mkdirat");
    check("mkdirat", dirfd, path);
    return f(dirfd, path, mode);
}

int rename(const char* from, const char* to) {
    static auto f = real<int (*)(const char*, const char*)>("rename");
    // Both ends are checked, so nothing can be moved in from, or out to, a place outside the root.
    check("rename", AT_FDCWD, from);
    check("rename", AT_FDCWD, to);
    return f(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    static auto f = real<int (*)(int, const char*, int, const char*)>("renameat");
    check("renameat", fromfd, from);
    check("renameat", tofd, to);
    return f(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
    static auto f = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    check("renameat2", fromfd, from);
    check("renameat2", tofd, to);
    return f(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to) {
    static auto f = real<int (*)(const char*, const char*)>("link");
    check_link("link", to);
    return f(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
    static auto f = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    check_link("linkat", to);
    return f(fromfd, from, tofd, to, flags);
}

int symlink(const char* target, const char* path) {
    static auto f = real<int (*)(const char*, const char*)>("symlink");
    check_link("symlink", path);
    return f(target, path);
}

int symlinkat(const char* target, int dirfd, const char* path) {
    static auto f = real<int (*)(const char*, int, const char*)>("symlinkat");
    check_link("symlinkat", path);
    return f(target, dirfd, path);
}

int unlink(const char* path) {
    static auto f = real<int (*)(const char*)>("unlink");
    check("unlink", AT_FDCWD, path);
    return f(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    static auto f = real<int (*)(int, const char*, int)>("unlinkat");
    check("unlinkat", dirfd, path);
    return f(dirfd, path, flags);
}

int rmdir(const char* path) {
    static auto f = real<int (*)(const char*)>("rmdir");
    check("rmdir", AT_FDCWD, path);
    return f(path);
}

int chmod(const char* path, mode_t mode) {
    static auto f = real<int (*)(const char*, mode_t)>("chmod");
    check("chmod", AT_FDCWD, path, true);
    return f(path, mode);
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
    static auto f = real<int (*)(int, const char*, mode_t, int)>("fchmodat");
    check("fchmodat", dirfd, path, true);
    return f(dirfd, path, mode, flags);
}

}  // extern "C"

namespace brimor::fuzz {

WriteGuard::WriteGuard(const fs::path& root) {
    // The root need not exist yet, because resolved appends the missing parts as text; it is
    // resolved the same way the checked paths are, so the prefix comparison matches.
    g_root = resolved(absolute(AT_FDCWD, root.c_str()), true);
    g_active = true;
}

// Only one guard can be meaningful at a time, because the root and the flag are single globals.
WriteGuard::~WriteGuard() { g_active = false; }

namespace {
fs::path g_scratch_base;
}  // namespace

fs::path fresh_scratch() {
    // The base is created once per process, named after the pid and removed at exit; each call
    // wipes and recreates only its "input" folder.
    if (g_scratch_base.empty()) {
        const char* tmp = getenv("TMPDIR");
        g_scratch_base = fs::path(tmp && *tmp ? tmp : "/tmp") / ("brimor-fuzz-" + std::to_string(getpid()));
        fs::create_directories(g_scratch_base);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_scratch_base, ec);
        });
    }
    fs::path dir = g_scratch_base / "input";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

void expect_plain_tree(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return;
    // symlink_status reports a link as a link instead of following it; iteration errors go to ec
    // and end the walk instead of throwing.
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        auto st = it->symlink_status(ec);
        if (fs::is_regular_file(st) || fs::is_directory(st)) continue;
        fprintf(stderr, "\n==write guard== not a plain file or folder: %s\n", it->path().c_str());
        abort();
    }
}

}  // namespace brimor::fuzz
