// Unpacking archives that come from the network: the entry-name guard, zips and tarballs.
#include <gtest/gtest.h>

#include <algorithm>

#include "deps/archive_extract.hpp"
#include "net/zip.hpp"
#include "os/fs.hpp"
#include "support/archive_builder.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using namespace brimor::test;
namespace fs = std::filesystem;

namespace {

// Lists every entry under root relative to it, with "/" separators, folders marked by a trailing
// "/" and symlinks by "@". The list is sorted so that two trees compare as plain vectors, and a
// missing root gives an empty list.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        auto name = brimor::test::path_text(fs::relative(e.path(), root));
        std::replace(name.begin(), name.end(), '\\', '/');  // one form on both systems
        // symlink_status is tested first, so a link to a folder is marked "@" and not "/".
        out.push_back(name + (fs::is_symlink(e.symlink_status()) ? "@" : e.is_directory() ? "/" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Backslashes count as separators, and "." and empty parts vanish. Any "..", root, drive or colon,
// and any part made only of dots or of dots and trailing blanks ("...", ".. ") is refused.
// Dropping the top folder can leave an empty path, which is accepted.
TEST(ArchiveExtract, EntryNamesThatLeaveTheTargetAreRefused) {
    struct Case {
        const char* name;
        bool drop;
        const char* want;  // null: refused
    } cases[] = {
        {"a/b.txt", false, "a/b.txt"},
        {"a\\b.txt", false, "a/b.txt"},
        {"./a//b", false, "a/b"},
        {"dir/", false, "dir"},
        {"../x", false, nullptr},
        {"a/../../x", false, nullptr},
        {"a\\..\\..\\x", false, nullptr},
        {"/etc/x", false, nullptr},
        {"\\x", false, nullptr},
        {"C:/x", false, nullptr},
        {"C:x", false, nullptr},
        {"a/C:/x", false, nullptr},
        {"a/b:stream", false, nullptr},
        {".. /x", false, nullptr},    // Windows drops the trailing blank and reads ".."
        {"a/.../x", false, nullptr},
        {"a\\..  \\x", false, nullptr},
        {"..x/y.", false, "..x/y."},  // plain names
        {"caf\xC3\xA9/x", false, "caf\xC3\xA9/x"},
        {"top/shared/package.json", true, "shared/package.json"},
        {"top/", true, ""},
        {"./top/a", true, "top/a"},
        {"top/../../x", true, nullptr},
        {"top/C:/x", true, nullptr},
    };
    for (auto& c : cases) {
        auto r = safe_entry_path(c.name, c.drop);
        if (!c.want) {
            EXPECT_FALSE(r) << c.name;
        } else {
            ASSERT_TRUE(r) << c.name;
            // generic_string gives "/" separators, so the expected text is the same on Windows and
            // POSIX.
            EXPECT_EQ(r->generic_string(), c.want) << c.name;
        }
    }
}

// The zip mixes safe entries with names that escape through "..", an absolute path, a drive letter
// or backslashes. Extraction must still succeed, writing the safe entries and skipping the rest.
TEST(ArchiveExtract, ZipWritesOnlyInsideTheTarget) {
    Sandbox sb;
    auto target = sb.root() / "out/target";
    auto outside = sb.root() / "out";
    // abs points into the folder just above the target, so any write there would show in
    // tree(outside).
    std::string abs = brimor::test::path_text((outside / "abs.txt"));
    auto zip = make_zip({{"dir/", "", ArchiveItem::Dir},
                         {"dir/a.txt", "A"},
                         {"../evil.txt", "E"},
                         {abs, "E"},
                         {"x/../../up.txt", "E"},
                         {"..\\win.txt", "E"},
                         {"C:/drive.txt", "E"},
                         {"nested\\b.txt", "B"},
                         {"deep/er/c.txt", "C"},
                         {"empty/", "", ArchiveItem::Dir}});
    // The fixture really carries the hostile names.
    std::vector<std::string> names;
    // Reading the zip back first proves that make_zip kept the hostile names as given, so the
    // extraction result tests the guard and not the builder.
    auto reader = net::ZipReader::open(zip);
    ASSERT_TRUE(reader) << reader.error();
    while (auto e = reader->next().value()) names.push_back(e->name);
    EXPECT_EQ(names[2], "../evil.txt");
#ifdef _WIN32
    // libarchive on Windows turns these entries' "\\" into "/"; the names stay hostile.
    auto slashed = abs;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(names[3], slashed);
    EXPECT_EQ(names[5], "../win.txt");
#else
    EXPECT_EQ(names[3], abs);
    EXPECT_EQ(names[5], "..\\win.txt");
#endif
    ASSERT_TRUE(os::create_dir_all(target));
    auto r = extract_zip(zip, target);
    ASSERT_TRUE(r) << r.error();
    // Only safe entries appear, folder entries such as "empty/" are created with nothing in them,
    // and "nested\b.txt" becomes nested/b.txt.
    EXPECT_EQ(tree(target), (std::vector<std::string>{"deep/", "deep/er/", "deep/er/c.txt", "dir/", "dir/a.txt", "empty/",
                                                      "nested/", "nested/b.txt"}));
    // The folder above the target holds only the target itself, so neither abs.txt nor any escaped
    // file was written there.
    EXPECT_EQ(tree(outside), (std::vector<std::string>{"target/", "target/deep/", "target/deep/er/", "target/deep/er/c.txt",
                                                       "target/dir/", "target/dir/a.txt", "target/empty/", "target/nested/",
                                                       "target/nested/b.txt"}));
    EXPECT_EQ(Sandbox::read(target / "nested/b.txt"), "B");
    // One more check, one level higher, at the sandbox root.
    EXPECT_FALSE(fs::exists(sb.root() / "evil.txt"));
}

// Errors come back as text, and nothing is rolled back: files written before the failing entry
// stay on disk.
TEST(ArchiveExtract, ZipFailuresKeepWhatWasWritten) {
    Sandbox sb;
    auto bad = extract_zip("not a zip at all", sb.root());
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());

    // A file where a later entry needs a folder.
    auto r = extract_zip(make_zip({{"a", "first"}, {"a/b", "second"}}), sb.root() / "t");
    // "a" is already a file, so making a folder "a" for "a/b" fails in the OS, and the message
    // carries the system's error as "(os error N)".
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_EQ(Sandbox::read(sb.root() / "t/a"), "first");
}

// The tarball's first folder is stripped from every name. Entries with nothing left, such as the
// bare "lonely" file and "top/" itself, are skipped. Links are written as regular files, and names
// that escape the target are dropped.
TEST(ArchiveExtract, TarballDropsTopFolderAndWritesLinksAsFiles) {
    Sandbox sb;
    // Two levels deep, so that an entry escaping with "../.." would land inside the sandbox.
    auto target = sb.root() / "a/build";
    // With the strip, the long entry's path is 215 characters, longer than most single-name cases.
    std::string long_dir(120, 'd');
    auto tgz = make_tar_gz({{"top/", "", ArchiveItem::Dir},
                            {"top/shared/package.json", "{}"},
                            {"top/" + long_dir + "/" + std::string(90, 'f') + ".txt", "long"},
                            {"top/link", "", ArchiveItem::Symlink, "/etc/passwd"},
                            {"top/hard", "", ArchiveItem::Hardlink, "top/shared/package.json"},
                            {"top/../../escape.txt", "E"},
                            {"top/sub/", "", ArchiveItem::Dir},
                            {"lonely", "skipped: nothing left after the top folder"}});
    ASSERT_TRUE(os::create_dir_all(target));
    // The last argument labels the archive in error messages, as the non-text-path test shows.
    auto r = unpack_tarball_strip_top(tgz, target, "Foundry MCP source archive");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tree(target), (std::vector<std::string>{long_dir + "/", long_dir + "/" + std::string(90, 'f') + ".txt", "hard",
                                                      "link", "shared/", "shared/package.json", "sub/"}));
    EXPECT_EQ(Sandbox::read(target / long_dir / (std::string(90, 'f') + ".txt")), "long");
    // symlink_status checks the entry itself, so a symlink would fail here even if it pointed at a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target / "link")));
    EXPECT_EQ(fs::file_size(target / "link"), 0u);
    EXPECT_FALSE(fs::exists(sb.root() / "escape.txt"));
    // There is exactly one entry more than in the target's tree, the "build" folder itself, so
    // "../escape.txt" after the strip did not land under "a".
    EXPECT_EQ(tree(sb.root() / "a").size(), tree(target).size() + 1);

    // A tarball cut in half and bytes that are not an archive both fail.
    auto broken = unpack_tarball_strip_top(tgz.substr(0, tgz.size() / 2), sb.root() / "b", "Foundry MCP source archive");
    ASSERT_FALSE(broken);
    auto junk = unpack_tarball_strip_top("garbage", sb.root() / "c", "Foundry MCP source archive");
    ASSERT_FALSE(junk);
}

#ifndef _WIN32  // libarchive on Windows hands such a tar name over with U+FFFD in place of the bytes
// A name that is not valid text fails the whole unpack with an error naming the archive label, but
// the entry before it has already been written.
TEST(ArchiveExtract, PosixTarPathThatIsNotTextFails) {
    Sandbox sb;
    auto tgz = make_tar_gz({{"top/ok.txt", "1"}, {"top/bad\xff.txt", "2"}});
    auto r = unpack_tarball_strip_top(tgz, sb.root(), "Foundry MCP source archive");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Foundry MCP source archive holds a path that is not valid text: ")) << r.error();
    EXPECT_EQ(Sandbox::read(sb.root() / "ok.txt"), "1");
}
#endif
