#pragma once
// Unpacking the downloaded archives (Node.js, uv, the Foundry server and module, the Foundry
// sources) into a folder. Entry names come from the network: every name passes safe_entry_path
// before anything is written, so nothing lands outside the target. Entry data is written while it
// is decoded, so an entry of any size costs no memory of its own.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor {

// The relative path an archive name stands for, or none when it must not be written: a rooted
// name ("/x", "\x"), a ":" in any component (a drive such as "C:", or a Windows stream name), or
// a component Windows reads as ".." (dots and blanks only, holding ".."; Windows drops trailing
// dots and blanks from names). Backslashes separate as "/" does; empty and "." components are
// dropped; components are read as UTF-8. `drop_first` removes the leading component (a tarball's
// top-level folder) after the check. Nothing left gives an empty path.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name, bool drop_first = false);

// Maps an entry's name as stored to the name it is written under (relative to the target), or
// none to skip the entry. A name that ends with "/" or "\" makes a folder.
using EntryFilter = std::function<std::optional<std::string>(std::string_view name)>;

// Picks files by the relative name they are written under ("a/b.txt").
using EntryPredicate = std::function<bool(std::string_view name)>;

// Writes the zip's entries into `target` in archive order: all of them, or those the filter
// keeps, stopping once `max_files` files are written. Folders and the parents of files are created
// as needed; an existing file is replaced. Answers the number of files written. Failures are the
// zip reader's or the system's text; what was written before stays, but the file of the entry
// that failed is removed (a damaged entry is only known at its end, after its data went out).
//
// Files that `last` picks are written under a temporary name beside their place
// ("{name}.brimor-partial") and moved into it, in archive order, only once every entry has been
// written: a file whose presence tells that an install is complete then appears whole, and only
// after the rest of the archive, whenever the extraction stops.
Result<std::size_t> extract_zip(std::string_view zip_bytes, const std::filesystem::path& target,
                                const EntryFilter& filter = {},
                                std::size_t max_files = std::numeric_limits<std::size_t>::max(),
                                const EntryPredicate& last = {});

// A gzip tarball with one top-level folder: that component is dropped, the top folder itself is
// skipped, folders are created and every other entry (links included) is written as a regular
// file holding its data. A path that is not valid UTF-8 fails with
// "{what} holds a path that is not valid text: {path}"; other failures as for extract_zip.
Status unpack_tarball_strip_top(std::string_view tar_gz_bytes, const std::filesystem::path& target,
                                std::string_view what);

}  // namespace brimor
