#pragma once
// File system services. Error texts read "{message} (os error {code})".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brimor::os {

namespace fs = std::filesystem;

std::string os_error_text(int code);  // "{message} (os error {code})"

struct Metadata {
    bool is_dir = false;
    bool is_file = false;
    bool is_symlink = false;  // only from symlink_metadata; a junction counts as a link on Windows
    std::uint64_t len = 0;
    std::uint32_t mode = 0;  // POSIX permission bits; unused on Windows
    std::chrono::system_clock::time_point modified{};  // the last write of the content
};

// Follows links. "Exists" in this program means: this succeeds.
Result<Metadata> metadata(const fs::path& p);
Result<Metadata> symlink_metadata(const fs::path& p);
inline bool exists(const fs::path& p) { return metadata(p).has_value(); }
// As `metadata`, but nothing at the path (not found, or a parent that is not a folder) gives
// none, while every other failure stays an error: for callers that must not take a file they
// cannot examine for a missing one.
Result<std::optional<Metadata>> metadata_if_exists(const fs::path& p);
inline bool is_dir(const fs::path& p) { auto m = metadata(p); return m && m->is_dir; }
inline bool is_file(const fs::path& p) { auto m = metadata(p); return m && m->is_file; }

struct DirEntry {
    fs::path path;
    std::string name;  // the entry's file name as the system gives it
};
// Entries in the order the system yields them, without "." and "..".
Result<std::vector<DirEntry>> read_dir(const fs::path& p);

Status create_dir_all(const fs::path& p);
Status create_dir(const fs::path& p);
Status remove_dir_all(const fs::path& p);
Status remove_dir(const fs::path& p);   // empty folder, or a link/junction to a folder
Status remove_file(const fs::path& p);
Status rename(const fs::path& from, const fs::path& to);
// Renames only when nothing exists at `to`; false (and nothing moved) when something does.
Result<bool> rename_no_replace(const fs::path& from, const fs::path& to);
Result<std::uint64_t> copy_file(const fs::path& from, const fs::path& to);
// As copy_file, but the copy goes in as write_file_replace writes: `to` is always either what it
// was or the whole copy.
Status copy_file_replace(const fs::path& from, const fs::path& to);

// What a folder copy does with a file that already exists at its destination.
enum class ExistingFiles {
    keep,     // left unchanged (a destination exists when its metadata can be read)
    replace,  // overwritten by the copy
};
// Called with an entry of a folder copy's source that cannot be copied (a dangling link, a link
// back into a folder being copied, a file that is not regular or cannot be read) and its text;
// the copy then goes on without it.
using LeftOutEntry = std::function<void(const fs::path& entry, const std::string& error)>;

// Copies the folder `from` into `to`, which is created with its parents: folders, links to
// folders among them (copied as the folder they lead to), are copied recursively, everything else
// with copy_file, in the order the listing yields. A link that leads back into a folder being
// copied, or a folder (`from` itself, or a link's) that holds `to`, would never end and is not
// entered. The first failure (a missing source, an entry that cannot be read, a failed copy) ends
// the copy with its text; what was copied so far stays. With `left_out`, an entry of the source
// that cannot be copied (`from` itself among them: nothing is then made at `to`) is handed to it
// instead, and only a failure at the destination ends the copy. With `keep`, each file is copied beside its place
// and moved there only when whole and only while nothing is there, so a copy cut off part-way
// leaves no short file that a second copy would then keep.
Status copy_dir(const fs::path& from, const fs::path& to, ExistingFiles existing, const LeftOutEntry& left_out = {});
// Copies the folder `from` to `to`, where nothing is yet, into a folder beside it
// ("{to}.brimor-partial", one left by an earlier copy deleted first) that is moved to `to` once
// the copy is complete: `to` is then either absent or whole. A failed copy deletes that folder;
// a source left out whole (see copy_dir) leaves `to` absent.
Status copy_dir_whole(const fs::path& from, const fs::path& to, const LeftOutEntry& left_out = {});

// Every read and write of a file's content below (the copies included) takes only a regular file:
// anything else (a FIFO, a device, a socket; a pipe, the console or NUL on Windows) is refused at
// once with this text, the system's invalid-argument error, and nothing is read or written.
std::string not_a_regular_file_text();

// Whole-file read as bytes; read_to_string also checks UTF-8 ("stream did not contain valid UTF-8").
Result<std::string> read_file(const fs::path& p);
Result<std::string> read_to_string(const fs::path& p);

// Creates or truncates, then writes.
Status write_file(const fs::path& p, std::string_view bytes);
// Writes the text beside the file and moves it over the old one in one step, so a failure
// leaves the old file whole. A link is written through to its target; a file marked read-only
// (POSIX: no owner write bit; Windows: the read-only attribute) is refused with the system's
// access error and left as it was.
Status write_file_replace(const fs::path& p, std::string_view bytes);
// Whether `name` is that of a temporary write_file_replace makes beside the file `file_name`
// ("{file_name}.tmp-" and 1 to 9 digits), which a write cut off by a kill leaves behind.
bool is_replace_temporary(std::string_view name, std::string_view file_name);
// Opens for append (creating), writes `bytes` in a single write, closes.
Status append_once(const fs::path& p, std::string_view bytes);
// Lets the system start the file as a program. Windows goes by the name (".exe") and needs nothing
// here; POSIX adds the execute bits beside the read bits the file has.
Status mark_runnable(const fs::path& p);
// Reads from `offset` to the end.
Result<std::string> read_from(const fs::path& p, std::uint64_t offset);

Result<fs::path> canonicalize(const fs::path& p);
// Creates a folder link (a symbolic link here, a junction on Windows).
Status create_dir_link(const fs::path& target, const fs::path& link);

// The separator this platform's path join puts between a folder and a name ('\\' on Windows).
inline constexpr char kNativePathSeparator = static_cast<char>(fs::path::preferred_separator);

// Path text for display: invalid sequences become U+FFFD.
std::string display(const fs::path& p);
// Exact text for replies; fails with "path contains invalid UTF-8 characters".
Result<std::string> exact_utf8(const fs::path& p);
// The converter from UTF-8 text (names from archives and JSON, tool output, environment values)
// to a path: exact where paths are bytes, converted where they are wide (never through the ANSI
// code page); text that is not valid UTF-8 keeps what can be read.
fs::path path_from_utf8(std::string_view text);
// A relative path this program writes with "/" between its parts (a constant such as
// "runtime/node"), in the system's own separators. A part that is to be appended as written
// ("ZelvaneBrimor/logs", "Claude/claude_desktop_config.json") goes through path_from_utf8 instead.
fs::path rel_path(std::string_view slashed);
// The reverse, for text handed to a child (environment values, arguments): the exact bytes where
// the platform's paths are bytes, UTF-8 where they are wide; lossy only if that conversion fails.
std::string path_arg_text(const fs::path& p);

// The fault switches of the tests: os/test_switches.hpp.

}  // namespace brimor::os
