// POSIX stand-in for the Windows file system services.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "os/fs.hpp"
#include "os/memory.hpp"
#include "os/test_switches.hpp"

namespace brimor::os {

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

namespace {

std::unexpected<std::string> errno_fail() { return fail(os_error_text(errno)); }

// The fault switch (fail_nth_fs_change_for_tests), asked before every change: true, with errno
// set as a failing call would, when this change is the one to fail.
bool faulted() {
    if (!detail::fs_change_fails()) return false;
    errno = EIO;
    return true;
}

Metadata from_stat(const struct stat& st, bool link) {
    Metadata m;
    m.is_dir = S_ISDIR(st.st_mode);
    m.is_file = S_ISREG(st.st_mode);
    m.is_symlink = link && S_ISLNK(st.st_mode);
    m.len = static_cast<std::uint64_t>(st.st_size);
    m.mode = static_cast<std::uint32_t>(st.st_mode);
    m.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                         std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return m;
}

Status write_all(int fd, std::string_view bytes) {
    if (faulted()) return errno_fail();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_fail();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status write_fd_with_fault(int fd, const fs::path& p, std::string_view bytes) {
    if (auto keep = detail::write_fault_keep(p)) {
        (void)write_all(fd, bytes.substr(0, std::min(*keep, bytes.size())));
        return fail(os_error_text(EIO));
    }
    return write_all(fd, bytes);
}

// Every open of a file for its content comes here. Anything but a regular file (a FIFO, a
// device, a socket) is refused before a byte is read or written: a FIFO would block the reader
// and a device such as /dev/zero never ends. O_NONBLOCK keeps the open itself from waiting on a
// FIFO and is cleared again for the regular file; a folder gives EISDIR as a read of it would.
// `size`, when given, receives the file's size.
Result<int> open_regular(const fs::path& p, int flags, mode_t mode = 0, std::size_t* size = nullptr) {
    int fd = ::open(p.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader, a socket or a device without its unit, opened for writing.
        if (errno == ENXIO) return fail(not_a_regular_file_text());
        return errno_fail();
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    else if (!S_ISREG(st.st_mode)) err = EINVAL;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
    if (err) {
        ::close(fd);
        return fail(os_error_text(err));
    }
    if (size) *size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return fd;
}

}  // namespace

std::string not_a_regular_file_text() { return os_error_text(EINVAL); }

std::string injected_fs_fault_text() { return os_error_text(EIO); }

Result<Metadata> metadata(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno_fail();
    return from_stat(st, false);
}

Result<std::optional<Metadata>> metadata_if_exists(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<Metadata>{};
        return errno_fail();
    }
    return std::optional<Metadata>{from_stat(st, false)};
}

Result<Metadata> symlink_metadata(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno_fail();
    return from_stat(st, true);
}

Result<std::vector<DirEntry>> read_dir(const fs::path& p) {
    DIR* d = ::opendir(p.c_str());
    if (!d) return errno_fail();
    std::vector<DirEntry> out;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back({p / name, name});
    }
    int err = errno;
    ::closedir(d);
    if (err) return fail(os_error_text(err));
    return out;
}

Status create_dir(const fs::path& p) {
    if (faulted() || ::mkdir(p.c_str(), 0777) != 0) return errno_fail();
    return {};
}

Status create_dir_all(const fs::path& p) {
    if (p.empty()) return {};
    auto m = metadata(p);
    if (m && m->is_dir) return {};
    if (p.has_parent_path() && p.parent_path() != p) {
        auto r = create_dir_all(p.parent_path());
        if (!r) return r;
    }
    if (faulted() || ::mkdir(p.c_str(), 0777) != 0) {
        int err = errno;
        if (err == EEXIST && is_dir(p)) return {};
        return fail(os_error_text(err));
    }
    return {};
}

Status remove_file(const fs::path& p) {
    if (faulted() || ::unlink(p.c_str()) != 0) return errno_fail();
    return {};
}

Status remove_dir(const fs::path& p) {
    auto m = symlink_metadata(p);
    if (m && m->is_symlink) return remove_file(p);
    if (faulted() || ::rmdir(p.c_str()) != 0) return errno_fail();
    return {};
}

Status remove_dir_all(const fs::path& p) {
    auto m = symlink_metadata(p);
    if (!m) return fail(m.error());
    if (m->is_symlink || !m->is_dir) return remove_file(p);
    auto entries = read_dir(p);
    if (!entries) return fail(entries.error());
    for (auto& e : *entries) {
        auto em = symlink_metadata(e.path);
        if (!em) return fail(em.error());
        auto r = (em->is_dir && !em->is_symlink) ? remove_dir_all(e.path) : remove_file(e.path);
        if (!r) return r;
    }
    if (faulted() || ::rmdir(p.c_str()) != 0) return errno_fail();
    return {};
}

Status rename(const fs::path& from, const fs::path& to) {
    if (faulted() || ::rename(from.c_str(), to.c_str()) != 0) return errno_fail();
    return {};
}

namespace {

// Reads from the descriptor's position to the end, then closes it.
Result<std::string> read_rest(int fd, std::size_t size_hint) {
    // Reads straight into the result, which is never filled beforehand; one spare byte lets the
    // final read see the end.
    std::string out;
    std::size_t len = 0, room = std::max<std::size_t>(size_hint + 1, 1 << 16);
    int err = 0;
    bool end = false;
    while (!end && !err) {
        out.resize_and_overwrite(len + room, [&](char* buf, std::size_t cap) {
            advise_fresh_buffer(buf + len, cap - len);
            while (len < cap) {
                ssize_t n = ::read(fd, buf + len, cap - len);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    err = errno;
                    break;
                }
                if (n == 0) {
                    end = true;
                    break;
                }
                len += static_cast<std::size_t>(n);
            }
            return len;
        });
        room = len;
    }
    if (err) {
        ::close(fd);
        return fail(os_error_text(err));
    }
    ::close(fd);
    return out;
}

}  // namespace

Result<bool> rename_no_replace(const fs::path& from, const fs::path& to) {
    if (faulted()) return errno_fail();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    return errno_fail();
}

Result<std::string> read_file(const fs::path& p) {
    std::size_t size = 0;
    auto opened = open_regular(p, O_RDONLY, 0, &size);
    if (!opened) return fail(opened.error());
    return read_rest(*opened, size);
}

Result<std::string> read_from(const fs::path& p, std::uint64_t offset) {
    auto opened = open_regular(p, O_RDONLY);
    if (!opened) return fail(opened.error());
    int fd = *opened;
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        int err = errno;
        ::close(fd);
        return fail(os_error_text(err));
    }
    return read_rest(fd, 0);
}

Status write_file(const fs::path& p, std::string_view bytes) {
    if (faulted()) return errno_fail();
    auto opened = open_regular(p, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!opened) return fail(opened.error());
    int fd = *opened;
    auto r = write_fd_with_fault(fd, p, bytes);
    ::close(fd);
    return r;
}

Status write_file_replace(const fs::path& path, std::string_view bytes) {
    // Replacing a link would cut it off from its target; a write in place would go through it,
    // so the replacement does too.
    fs::path p = path;
    if (auto link = symlink_metadata(path); link && link->is_symlink)
        if (auto resolved = canonicalize(path)) p = *resolved;
    // A destination that is a folder must fail as a plain write would, before any temp file.
    auto existing = metadata(p);
    if (existing && existing->is_dir) return fail(os_error_text(EISDIR));
    // Nor is anything but a regular file replaced (a FIFO, a device): it is not ours to replace.
    if (existing && !existing->is_file) return fail(not_a_regular_file_text());
    // The rename would replace a file the user marked read-only, which a write in place (and a
    // replacing move on Windows) is refused. The mark is the owner's write bit, read from the
    // mode rather than learnt from a failed open, since root's opens ignore it.
    if (existing && !(existing->mode & S_IWUSR)) return fail(os_error_text(EACCES));
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = p;
    tmp += ".tmp-" + std::to_string(rng() % 1000000000ULL);
    int fd = faulted() ? -1 : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno_fail();
    // The replacement keeps the old file's permissions, as a write in place would.
    if (existing) (void)::fchmod(fd, static_cast<mode_t>(existing->mode & 07777));
    auto r = write_fd_with_fault(fd, p, bytes);
    if (r && (faulted() || ::fsync(fd) != 0)) r = errno_fail();
    ::close(fd);
    if (!r) {
        ::unlink(tmp.c_str());
        return r;
    }
    if (faulted() || ::rename(tmp.c_str(), p.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(os_error_text(err));
    }
    return {};
}

Status append_once(const fs::path& p, std::string_view bytes) {
    if (faulted()) return errno_fail();
    auto opened = open_regular(p, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (!opened) return fail(opened.error());
    int fd = *opened;
    ssize_t n = -1;
    if (!faulted()) {
        do {
            n = ::write(fd, bytes.data(), bytes.size());
        } while (n < 0 && errno == EINTR);
    }
    int err = errno;
    ::close(fd);
    if (n < 0) return fail(os_error_text(err));
    return {};
}

Status mark_runnable(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno_fail();
    const mode_t read = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    if (faulted() || ::chmod(p.c_str(), (st.st_mode & 07777) | (read >> 2)) != 0) return errno_fail();
    return {};
}

Result<std::uint64_t> copy_file(const fs::path& from, const fs::path& to) {
    auto data = read_file(from);
    if (!data) return fail(data.error());
    struct stat st {};
    mode_t mode = 0666;
    if (::stat(from.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (faulted()) return errno_fail();
    auto opened = open_regular(to, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (!opened) return fail(opened.error());
    int fd = *opened;
    auto r = write_fd_with_fault(fd, to, *data);
    (void)::fchmod(fd, mode);
    ::close(fd);
    if (!r) return fail(r.error());
    return static_cast<std::uint64_t>(data->size());
}

Result<fs::path> canonicalize(const fs::path& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return errno_fail();
    fs::path out(r);
    std::free(r);
    return out;
}

Status create_dir_link(const fs::path& target, const fs::path& link) {
    if (faulted()) return errno_fail();
    if (::symlink(target.c_str(), link.c_str()) != 0) return errno_fail();
    return {};
}

}  // namespace brimor::os
