#pragma once
// Writes one archive entry's data to a file while it is decoded, chunk by chunk, so an entry of
// any size costs no memory of its own. Internal to the installers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "net/zip.hpp"

namespace brimor {

// Creates (or truncates) `file` and fills it with the current entry's decompressed data.
// The file's folder must exist. Failures are the reader's or the system's text; a file whose
// entry failed (damaged data, a failed write) is removed again.
Status write_zip_entry_to_file(net::ZipReader& zip, const std::filesystem::path& file);

}  // namespace brimor
