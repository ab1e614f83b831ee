#pragma once
// Unpacking the downloaded zips and the source tarball into a target folder. Entry names come
// from the network: a name that is absolute, carries a drive or root, or has a ".." component is
// skipped, so nothing is written outside the target. Backslashes count as separators, as they do
// on Windows.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace brimor {

// The relative path an archive name stands for, or none when it must not be written.
// `drop_first` removes the leading component (a tarball's top-level folder) before the check.
// An empty path (nothing left) is returned as an empty path.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name, bool drop_first = false);

// Entries in archive order; a name ending with "/" makes a folder. Entries written before a
// failure stay on disk.
Status extract_zip_to_folder(std::string_view zip_bytes, const std::filesystem::path& target);

// A gzip tarball with one top-level folder: that component is dropped, the top folder itself is
// skipped, folders are created and every other entry (links included) is written as a regular
// file holding its data.
Status unpack_tarball_strip_top(std::string_view tar_gz_bytes, const std::filesystem::path& target);

}  // namespace brimor
