#pragma once
// Zip and tar archives written by libarchive from a list of items, for tests that need ordinary
// archives with hostile names, long paths, links or special entries. (To control every header
// field of a zip, use ZipBuilder in zip_builder.hpp.) Names are taken as UTF-8; a name that is
// not valid UTF-8 is stored as its bytes.
#include <string>
#include <vector>

namespace brimor::test {

struct ArchiveItem {
    enum Kind { File, Dir, Symlink, Hardlink };
    std::string name;
    std::string data;
    Kind kind = File;
    std::string link_target;  // the symbolic link's target, or the hard link's target path
};

std::string make_zip(const std::vector<ArchiveItem>& items);
std::string make_tar_gz(const std::vector<ArchiveItem>& items);
std::string make_tar(const std::vector<ArchiveItem>& items);  // not compressed
// The bytes as one gzip member (libarchive's raw format), e.g. to wrap a damaged tar.
std::string gzip(const std::string& bytes);

}  // namespace brimor::test
