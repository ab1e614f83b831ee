// File system services on Win32. Every open shares read, write and delete access, as the C
// runtimes do, so a file another program holds open can still be read or replaced.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

#include "os/fs.hpp"
#include "os/test_switches.hpp"
#include "os/win32/text_win32.hpp"

namespace brimor::os {

using win32::fail_code;
using win32::fail_last;
using win32::Handle;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Paths the Win32 calls take. Long absolute paths get the extended-length prefix, which lifts
// the 260-character limit (deep node_modules trees pass it); the prefix turns off the system's
// normalization, so the path is made full (separators, "." and "..") first.
std::wstring native(const fs::path& p) {
    const std::wstring& s = p.native();
    if (s.size() < 248 || s.starts_with(L"\\\\?\\")) return s;
    DWORD n = ::GetFullPathNameW(s.c_str(), 0, nullptr, nullptr);
    if (n == 0) return s;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(s.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
    return s;
}

bool is_name_surrogate(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

// FILETIME counts 100 ns from 1601; the system clock counts from 1970.
std::chrono::system_clock::time_point from_filetime(const FILETIME& t) {
    const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) - 116444736000000000LL;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ticks * 100)));
}

Metadata make_metadata(DWORD attributes, DWORD reparse_tag, std::uint64_t size, const FILETIME& modified) {
    Metadata m;
    m.modified = from_filetime(modified);
    m.is_symlink = is_name_surrogate(attributes, reparse_tag);
    bool dir = attributes & FILE_ATTRIBUTE_DIRECTORY;
    m.is_dir = dir && !m.is_symlink;
    m.is_file = !dir && !m.is_symlink;
    m.len = size;
    return m;
}

// Metadata calls keep the system's code, which the fallbacks and callers test.
using Coded = std::expected<Metadata, DWORD>;

Coded metadata_of_handle(HANDLE h) {
    // A pipe, the console or a device (NUL, COM1) has no file information to give: it is there,
    // and, as a POSIX special file, neither a file nor a folder.
    if (::GetFileType(h) != FILE_TYPE_DISK) return Metadata{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return std::unexpected(::GetLastError());
    DWORD tag = 0;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO t{};
        if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &t, sizeof t)) return std::unexpected(::GetLastError());
        tag = t.ReparseTag;
    }
    std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return make_metadata(info.dwFileAttributes, tag, size, info.ftLastWriteTime);
}

// The directory entry's own record, as the folder listing caches it.
Coded metadata_of_entry(const fs::path& p) {
    WIN32_FIND_DATAW d{};
    HANDLE f = ::FindFirstFileW(native(p).c_str(), &d);
    if (f == INVALID_HANDLE_VALUE) return std::unexpected(::GetLastError());
    ::FindClose(f);
    // dwReserved0 holds the reparse tag when the entry is a reparse point.
    std::uint64_t size = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return make_metadata(d.dwFileAttributes, d.dwReserved0, size, d.ftLastWriteTime);
}

Coded open_metadata(const fs::path& p, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    Handle h(::CreateFileW(native(p).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (h) return metadata_of_handle(h.get());
    DWORD err = ::GetLastError();
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
        // Some entries refuse even an open without access (locked system files, folders without
        // permission); their directory entry still tells what they are. A link read this way
        // cannot be followed, so following it keeps the original error.
        if (auto m = metadata_of_entry(p); m && !(follow && m->is_symlink)) return m;
    }
    return std::unexpected(err);
}

Coded follow_metadata(const fs::path& p) {
    auto m = open_metadata(p, true);
    if (!m && m.error() == ERROR_CANT_ACCESS_FILE) {
        // App execution aliases cannot be opened through; the reparse point itself stands for
        // them, unless it is a link, whose target is what was asked for.
        if (auto own = open_metadata(p, false); own && !own->is_symlink) return own;
    }
    return m;
}

Result<Metadata> with_text(Coded m) {
    if (!m) return fail_code(m.error());
    return *m;
}

// The fault switch (fail_nth_fs_change_for_tests), asked before every change: true, with the
// last error set as a failing call would, when this change is the one to fail.
bool faulted() {
    if (!detail::fs_change_fails()) return false;
    ::SetLastError(ERROR_IO_DEVICE);
    return true;
}

Status write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (faulted() || !::WriteFile(h, bytes.data(), chunk, &done, nullptr)) return fail_last();
        if (done == 0) return fail_code(ERROR_WRITE_FAULT);
        bytes.remove_prefix(done);
    }
    return {};
}

Status write_with_fault(HANDLE h, const fs::path& p, std::string_view bytes) {
    if (auto keep = detail::write_fault_keep(p)) {
        (void)write_all(h, bytes.substr(0, std::min(*keep, bytes.size())));
        return fail_code(ERROR_WRITE_FAULT);
    }
    return write_all(h, bytes);
}

Result<std::string> read_rest(HANDLE h, std::size_t size_hint) {
    // Reads straight into the result, which is never filled beforehand.
    std::string out;
    std::size_t len = 0, room = std::max<std::size_t>(size_hint + 1, 1 << 16);
    DWORD err = 0;
    bool end = false;
    while (!end && !err) {
        out.resize_and_overwrite(len + room, [&](char* buf, std::size_t cap) {
            while (len < cap) {
                DWORD want = static_cast<DWORD>(std::min<std::size_t>(cap - len, 1u << 30));
                DWORD got = 0;
                if (!::ReadFile(h, buf + len, want, &got, nullptr)) {
                    DWORD e = ::GetLastError();
                    if (e != ERROR_BROKEN_PIPE) err = e;
                    end = true;
                    break;
                }
                if (got == 0) {
                    end = true;
                    break;
                }
                len += got;
            }
            return len;
        });
        room = len;
    }
    if (err) return fail_code(err);
    return out;
}

// Every open of a file for its content comes here. Anything but a file on disk (a pipe, the
// console, a device such as NUL or COM1) is refused before a byte is read or written: a pipe
// would block the reader and a device may never end.
Result<Handle> open_regular(const fs::path& p, DWORD access, DWORD disposition) {
    Handle h(::CreateFileW(native(p).c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return fail_last();
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) return fail(not_a_regular_file_text());
    return h;
}

// True when something that is not a file on disk answers at the path.
bool is_device(const fs::path& p) {
    Handle h(::CreateFileW(native(p).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h && ::GetFileType(h.get()) != FILE_TYPE_DISK;
}

Status delete_file(const fs::path& p) {
    if (faulted()) return fail_last();
    auto n = native(p);
    if (::DeleteFileW(n.c_str())) return {};
    DWORD err = ::GetLastError();
    // A read-only file is deleted as POSIX deletes it: the attribute guards its content, not its
    // name in the folder.
    DWORD attrs = ::GetFileAttributesW(n.c_str());
    if (err == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
        if (::SetFileAttributesW(n.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY)) {
            if (::DeleteFileW(n.c_str())) return {};
            err = ::GetLastError();
            ::SetFileAttributesW(n.c_str(), attrs);
        }
    }
    return fail_code(err);
}

// Removes a link (symbolic link or junction) itself, never what it points to.
Status remove_link(const fs::path& p) {
    DWORD attrs = ::GetFileAttributesW(native(p).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        if (faulted() || !::RemoveDirectoryW(native(p).c_str())) return fail_last();
        return {};
    }
    return delete_file(p);
}

}  // namespace

std::string injected_fs_fault_text() { return os_error_text(ERROR_IO_DEVICE); }

std::string not_a_regular_file_text() { return os_error_text(ERROR_INVALID_PARAMETER); }

Result<Metadata> metadata(const fs::path& p) { return with_text(follow_metadata(p)); }

Result<Metadata> symlink_metadata(const fs::path& p) { return with_text(open_metadata(p, false)); }

Result<std::optional<Metadata>> metadata_if_exists(const fs::path& p) {
    auto m = follow_metadata(p);
    if (m) return std::optional<Metadata>(*m);
    switch (m.error()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:  // a name that cannot exist
        case ERROR_DIRECTORY:     // a parent that is not a folder
            return std::optional<Metadata>{};
        default:
            return fail_code(m.error());
    }
}

Result<std::vector<DirEntry>> read_dir(const fs::path& p) {
    WIN32_FIND_DATAW d{};
    HANDLE f = ::FindFirstFileW(native(p / L"*").c_str(), &d);
    std::vector<DirEntry> out;
    if (f == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        // Only an empty drive root has no "." entry to find.
        if (err == ERROR_FILE_NOT_FOUND) return out;
        return fail_code(err);
    }
    do {
        std::wstring_view name(d.cFileName);
        if (name == L"." || name == L"..") continue;
        out.push_back({p / std::wstring(name), win32::from_wide(name)});
    } while (::FindNextFileW(f, &d));
    DWORD err = ::GetLastError();
    ::FindClose(f);
    if (err != ERROR_NO_MORE_FILES) return fail_code(err);
    return out;
}

Status create_dir(const fs::path& p) {
    if (faulted() || !::CreateDirectoryW(native(p).c_str(), nullptr)) return fail_last();
    return {};
}

Status create_dir_all(const fs::path& p) {
    if (p.empty()) return {};
    if (is_dir(p)) return {};
    if (p.has_relative_path() && p.has_parent_path() && p.parent_path() != p) {
        if (auto r = create_dir_all(p.parent_path()); !r) return r;
    }
    if (faulted() || !::CreateDirectoryW(native(p).c_str(), nullptr)) {
        DWORD err = ::GetLastError();
        if (err == ERROR_ALREADY_EXISTS && is_dir(p)) return {};
        return fail_code(err);
    }
    return {};
}

Status remove_file(const fs::path& p) {
    if (faulted() || !::DeleteFileW(native(p).c_str())) return fail_last();
    return {};
}

Status remove_dir(const fs::path& p) {
    if (faulted() || !::RemoveDirectoryW(native(p).c_str())) {
        DWORD err = ::GetLastError();
        // A link to a file is removed as a file.
        if (auto m = symlink_metadata(p); m && m->is_symlink) return remove_link(p);
        return fail_code(err);
    }
    return {};
}

Status remove_dir_all(const fs::path& p) {
    auto m = symlink_metadata(p);
    if (!m) return fail(m.error());
    if (m->is_symlink) return remove_link(p);
    if (!m->is_dir) return delete_file(p);
    auto entries = read_dir(p);
    if (!entries) return fail(entries.error());
    for (auto& e : *entries) {
        auto em = symlink_metadata(e.path);
        if (!em) return fail(em.error());
        Status r = em->is_symlink ? remove_link(e.path) : em->is_dir ? remove_dir_all(e.path) : delete_file(e.path);
        if (!r) return r;
    }
    if (faulted() || !::RemoveDirectoryW(native(p).c_str())) return fail_last();
    return {};
}

Status rename(const fs::path& from, const fs::path& to) {
    if (faulted() || !::MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return fail_last();
    return {};
}

Result<bool> rename_no_replace(const fs::path& from, const fs::path& to) {
    if (faulted()) return fail_last();
    if (::MoveFileExW(native(from).c_str(), native(to).c_str(), 0)) return true;
    DWORD err = ::GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
    return fail_code(err);
}

Result<std::uint64_t> copy_file(const fs::path& from, const fs::path& to) {
    if (detail::write_fault_keep(to)) {
        auto data = read_file(from);
        if (!data) return fail(data.error());
        if (faulted()) return fail_last();
        auto h = open_regular(to, GENERIC_WRITE, CREATE_ALWAYS);
        if (!h) return fail(h.error());
        auto r = write_with_fault(h->get(), to, *data);
        if (!r) return fail(r.error());
        return static_cast<std::uint64_t>(data->size());
    }
    if (auto source = open_regular(from, GENERIC_READ, OPEN_EXISTING); !source) return fail(source.error());
    if (is_device(to)) return fail(not_a_regular_file_text());
    // CopyFileW replaces the target and carries the attributes over, as the POSIX copy carries
    // the permission bits.
    if (faulted() || !::CopyFileW(native(from).c_str(), native(to).c_str(), FALSE)) return fail_last();
    auto m = metadata(to);
    if (!m) return fail(m.error());
    return m->len;
}

Result<std::string> read_file(const fs::path& p) {
    auto h = open_regular(p, GENERIC_READ, OPEN_EXISTING);
    if (!h) return fail(h.error());
    LARGE_INTEGER size{};
    std::size_t hint = ::GetFileSizeEx(h->get(), &size) && size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) : 0;
    return read_rest(h->get(), hint);
}

Result<std::string> read_from(const fs::path& p, std::uint64_t offset) {
    auto h = open_regular(p, GENERIC_READ, OPEN_EXISTING);
    if (!h) return fail(h.error());
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(h->get(), to, nullptr, FILE_BEGIN)) return fail_last();
    return read_rest(h->get(), 0);
}

Status write_file(const fs::path& p, std::string_view bytes) {
    if (faulted()) return fail_last();
    auto h = open_regular(p, GENERIC_WRITE, CREATE_ALWAYS);
    if (!h) return fail(h.error());
    return write_with_fault(h->get(), p, bytes);
}

Status write_file_replace(const fs::path& path, std::string_view bytes) {
    // The move replaces whatever stands at its destination: a link there (or on the way) would be
    // cut off from its file. So the text goes to where the path finally leads, beside that file,
    // and it is that file's read-only mark that counts. Nothing there yet: the path as given.
    auto final_path = canonicalize(path);
    const fs::path& p = final_path ? *final_path : path;
    auto n = native(p);
    DWORD attrs = ::GetFileAttributesW(n.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        // A folder in the file's place, or a read-only file, is refused before any temporary
        // file is written: the move would be refused the same way.
        if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return fail_code(ERROR_ACCESS_DENIED);
    }
    // Nor is anything but a file on disk replaced (a device name such as NUL has no attributes).
    if (is_device(p)) return fail(not_a_regular_file_text());
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = p;
    tmp += L".tmp-" + std::to_wstring(rng() % 1000000000ULL);
    {
        Handle h(faulted() ? INVALID_HANDLE_VALUE : ::CreateFileW(native(tmp).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
        if (!h) return fail_last();
        auto r = write_with_fault(h.get(), p, bytes);
        if (r && (faulted() || !::FlushFileBuffers(h.get()))) r = fail_last();
        if (!r) {
            h.reset();
            ::DeleteFileW(native(tmp).c_str());
            return r;
        }
    }
    if (faulted() || !::MoveFileExW(native(tmp).c_str(), n.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD err = ::GetLastError();
        ::DeleteFileW(native(tmp).c_str());
        return fail_code(err);
    }
    return {};
}

Status append_once(const fs::path& p, std::string_view bytes) {
    // Append-only access: every write lands at the end, also when another process appends.
    if (faulted()) return fail_last();
    auto h = open_regular(p, FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!h) return fail(h.error());
    DWORD done = 0;
    if (faulted() || !::WriteFile(h->get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) return fail_last();
    if (done != bytes.size()) return fail_code(ERROR_WRITE_FAULT);
    return {};
}

Status mark_runnable(const fs::path& p) {
    // Windows starts a file by its name (".exe"); only its existence is checked, as POSIX does.
    if (faulted() || ::GetFileAttributesW(native(p).c_str()) == INVALID_FILE_ATTRIBUTES) return fail_last();
    return {};
}

Result<fs::path> canonicalize(const fs::path& p) {
    Handle h(::CreateFileW(native(p).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return fail_last();
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
        if (n == 0) return fail_last();
        if (n < buf.size()) {
            buf.resize(n);
            return fs::path(std::move(buf));
        }
        buf.resize(n);
    }
}

namespace {

// The mount-point form of the reparse data (ntifs.h is not part of the user-mode headers).
struct MountPointReparse {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t paths[1];
};

}  // namespace

Status create_dir_link(const fs::path& target, const fs::path& link) {
    // A junction: a folder whose reparse data names the target by its full NT path.
    std::wstring t = target.native();
    DWORD n = ::GetFullPathNameW(t.c_str(), 0, nullptr, nullptr);
    if (n == 0) return fail_last();
    std::wstring full(n, L'\0');
    full.resize(::GetFullPathNameW(t.c_str(), n, full.data(), nullptr));
    if (full.starts_with(L"\\\\?\\")) full.erase(0, 4);
    std::wstring substitute = L"\\??\\" + full;
    std::size_t path_bytes = (substitute.size() + 1 + full.size() + 1) * sizeof(wchar_t);
    std::size_t header = offsetof(MountPointReparse, paths);
    if (header + path_bytes > MAXIMUM_REPARSE_DATA_BUFFER_SIZE) return fail_code(ERROR_FILENAME_EXCED_RANGE);
    std::vector<char> buf(header + path_bytes, 0);
    auto* r = reinterpret_cast<MountPointReparse*>(buf.data());
    r->tag = IO_REPARSE_TAG_MOUNT_POINT;
    r->data_length = static_cast<WORD>(buf.size() - 8);  // after the tag and the two lengths
    r->substitute_offset = 0;
    r->substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    r->print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    r->print_length = static_cast<WORD>(full.size() * sizeof(wchar_t));
    std::memcpy(r->paths, substitute.c_str(), substitute.size() * sizeof(wchar_t));
    std::memcpy(reinterpret_cast<char*>(r->paths) + r->print_offset, full.c_str(), full.size() * sizeof(wchar_t));

    auto ln = native(link);
    if (faulted() || !::CreateDirectoryW(ln.c_str(), nullptr)) return fail_last();
    Handle h(::CreateFileW(ln.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD err = ERROR_SUCCESS;
    DWORD returned = 0;
    if (!h) err = ::GetLastError();
    else if (!::DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                                &returned, nullptr))
        err = ::GetLastError();
    if (err != ERROR_SUCCESS) {
        h.reset();
        ::RemoveDirectoryW(ln.c_str());
        return fail_code(err);
    }
    return {};
}

}  // namespace brimor::os
