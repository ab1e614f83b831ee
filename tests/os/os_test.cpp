/*
 * Exercises the os layer inside a Sandbox that provides its own root, home, bin and tmp folders.
 * It covers path lists under Windows and POSIX rules, file reads and writes that touch only
 * regular files, replacement that keeps the old file on failure, tree copy and removal around
 * links, known folders, environment lookups, starting processes with exact arguments, and running
 * work on a thread with a chosen stack. Error texts are compared whole, in the "<system message>
 * (os error N)" form that os_error_text builds.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/text.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/opener.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"
#include "os/test_switches.hpp"
#include "os/thread.hpp"
#include "support/sandbox.hpp"
#include "support/nonregular_files.hpp"

#include <chrono>
#include <thread>

using namespace brimor;
using brimor::test::Sandbox;

TEST(PathLists, WindowsRulesSplitAndJoin) {
    struct Case {
        std::string text;
        std::vector<std::string> parts;
    } cases[] = {
        {"C:\\a;C:\\b", {"C:\\a", "C:\\b"}},
        {"", {""}},
        {"a;;b;", {"a", "", "b", ""}},
        {"\"C:\\x;y\";C:\\z", {"C:\\x;y", "C:\\z"}},
        {"C:\\Pro\"gram\" Files;d", {"C:\\Program Files", "d"}},
    };
    // Empty text gives one empty element, and every ';' outside quotes starts a new one, so
    // "a;;b;" has four. Quotes are dropped wherever they stand and shield the ';' between them.
    for (auto& c : cases) EXPECT_EQ(os::split_paths_windows(c.text), c.parts) << c.text;
    // Only the element holding ';' is quoted, and the empty last element leaves a trailing ';'.
    EXPECT_EQ(os::join_paths_windows({"C:\\x;y", "C:\\z", ""}).value(), "\"C:\\x;y\";C:\\z;");
    // An element holding '"' cannot be written in this form, so the join has no value.
    EXPECT_FALSE(os::join_paths_windows({"bad\"quote"}).has_value());
    // Split of a join gives the elements back.
    std::vector<std::string> round{"a;b", "", "c d"};
    EXPECT_EQ(os::split_paths_windows(os::join_paths_windows(round).value()), round);
}

TEST(PathLists, PosixRules) {
    // POSIX lists have no quoting: each ':' splits, and an element holding ':' cannot be joined.
    EXPECT_EQ(os::split_paths_posix("/a::/b:"), (std::vector<std::string>{"/a", "", "/b", ""}));
    EXPECT_EQ(os::join_paths_posix({"/a", "/b"}).value(), "/a:/b");
    EXPECT_FALSE(os::join_paths_posix({"/a:b"}).has_value());
}

TEST(Fs, ErrorTextsCarryTheCode) {
    Sandbox sb;
    auto r = os::read_file(sb.root() / "missing");
    ASSERT_FALSE(r);
    // Code 2 is "not found" on both systems; the message is the system's own.
    EXPECT_EQ(r.error(), os::os_error_text(2));
    EXPECT_TRUE(r.error().ends_with(" (os error 2)")) << r.error();
#ifndef _WIN32
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
#endif
    EXPECT_FALSE(os::exists(sb.root() / "missing"));
    // A missing file, or a missing folder above it, gives an empty answer, not an error.
    EXPECT_FALSE(os::metadata_if_exists(sb.root() / "missing").value());
    EXPECT_FALSE(os::metadata_if_exists(sb.root() / "missing/below").value());
}

TEST(Fs, ReadWriteAppendAndTail) {
    Sandbox sb;
    auto p = sb.root() / "a" / "b" / "f.txt";
    ASSERT_TRUE(os::create_dir_all(p.parent_path()));
    ASSERT_TRUE(os::write_file(p, "hello"));
    ASSERT_TRUE(os::append_once(p, " world\n"));
    EXPECT_EQ(os::read_file(p).value(), "hello world\n");
    // Offset 6 skips "hello ", and the length 12 is the 5 bytes written plus the 7 appended.
    EXPECT_EQ(os::read_from(p, 6).value(), "world\n");
    EXPECT_EQ(os::metadata(p)->len, 12u);
    Sandbox::write(sb.root() / "bad.txt", "\xff\xfe");
    // read_to_string refuses bytes that are not UTF-8, with this exact text.
    EXPECT_EQ(os::read_to_string(sb.root() / "bad.txt").error(), "stream did not contain valid UTF-8");
}

TEST(Fs, ReplaceLeavesOldFileWholeOnFailure) {
    Sandbox sb;
    auto p = sb.root() / "settings.json";
    ASSERT_TRUE(os::write_file_replace(p, "old content"));
    // This injects a failure into writes of files named settings.json. The empty name clears it
    // right after the call, so no later step or test meets it.
    os::set_write_fault_for_tests("settings.json", 3);
    auto r = os::write_file_replace(p, "new content that fails");
    os::set_write_fault_for_tests("");
    EXPECT_FALSE(r);
    // The earlier content survives whole after the failed replacement.
    EXPECT_EQ(Sandbox::read(p), "old content");
    // No temporary file is left beside it.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(sb.root())) count += e.is_regular_file();
    EXPECT_EQ(count, 1);
    // A folder in the file's place fails without touching the folder.
    std::filesystem::create_directories(sb.root() / "dir.json");
    EXPECT_FALSE(os::write_file_replace(sb.root() / "dir.json", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(sb.root() / "dir.json"));
}

#ifdef _WIN32
// Windows takes the system's own text for the code; elsewhere the whole message is fixed.
const std::string kAccessDenied = os::os_error_text(ERROR_ACCESS_DENIED);
#else
const std::string kAccessDenied = "Permission denied (os error 13)";
#endif

TEST(Fs, ReplaceWritesThroughALinkAndRefusesAReadOnlyFile) {
    Sandbox sb;
    auto target = sb.root() / "real/file.json";
    Sandbox::write(target, "old");
    test::make_file_link(target, sb.root() / "link.json");
    // Writing through the link changes the target's content and leaves link.json a link.
    ASSERT_TRUE(os::write_file_replace(sb.root() / "link.json", "new"));
    EXPECT_TRUE(test::is_file_link(sb.root() / "link.json"));
    EXPECT_EQ(Sandbox::read(target), "new");
    EXPECT_EQ(Sandbox::read(sb.root() / "link.json"), "new");

    // The owner's write bit cleared marks it read-only, for root too (Windows: the attribute).
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    // The file and the link to it must both refuse with the same text and keep the content of the
    // first write.
    for (auto& p : {target, sb.root() / "link.json"}) {
        auto r = os::write_file_replace(p, "newer");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kAccessDenied);
        EXPECT_EQ(Sandbox::read(target), "new");
    }
}

TEST(Fs, RemoveTreeDoesNotFollowLinks) {
    if (test::running_under_wine()) GTEST_SKIP() << "Wine cannot create junctions";
    Sandbox sb;
    Sandbox::write(sb.root() / "keep/inner.txt", "x");
    Sandbox::write(sb.root() / "tree/a/b.txt", "y");
    // tree/link leads out of the tree into keep.
    ASSERT_TRUE(os::create_dir_link(sb.root() / "keep", sb.root() / "tree/link"));
    auto link = os::symlink_metadata(sb.root() / "tree/link");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->is_symlink);
    // Read without following, it is a link and not a folder; is_dir below follows it.
    EXPECT_FALSE(link->is_dir);
    EXPECT_TRUE(os::is_dir(sb.root() / "tree/link"));  // followed
    EXPECT_EQ(Sandbox::read(sb.root() / "tree/link/inner.txt"), "x");
    // Removal takes the link away without entering it, so keep/inner.txt survives.
    ASSERT_TRUE(os::remove_dir_all(sb.root() / "tree"));
    EXPECT_FALSE(os::exists(sb.root() / "tree"));
    EXPECT_EQ(Sandbox::read(sb.root() / "keep/inner.txt"), "x");
}

TEST(CopyDir, CopiesTreeReplacingFiles) {
    Sandbox env;
    auto src = env.root() / "src", dst = env.root() / "dst";
    Sandbox::write(src / "a.txt", "new");
    Sandbox::write(src / "sub/deeper/b.txt", "b");
    Sandbox::write(dst / "a.txt", "old");
    Sandbox::write(dst / "keep.txt", "keep");

    // replace overwrites a.txt and creates sub/deeper. It leaves keep.txt alone, since that file
    // has no counterpart in src.
    ASSERT_TRUE(os::copy_dir(src, dst, os::ExistingFiles::replace));
    EXPECT_EQ(Sandbox::read(dst / "a.txt"), "new");
    EXPECT_EQ(Sandbox::read(dst / "sub/deeper/b.txt"), "b");
    EXPECT_EQ(Sandbox::read(dst / "keep.txt"), "keep");
    // A missing source fails with exactly the text read_dir gives for it.
    EXPECT_EQ(os::copy_dir(env.root() / "missing", env.root() / "t", os::ExistingFiles::replace).error(),
              os::read_dir(env.root() / "missing").error());
}

TEST(CopyDir, CopiesTheTargetsOfLinksAndEndsAtADanglingOne) {
    if (test::running_under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links";
    Sandbox env;
    auto src = env.root() / "src", dst = env.root() / "dst";
    Sandbox::write(env.root() / "elsewhere.txt", "linked content");
    std::filesystem::create_directories(src);
    std::filesystem::create_symlink(env.root() / "elsewhere.txt", src / "link.txt");
    // link.txt arrives as a plain file holding its target's bytes.
    ASSERT_TRUE(os::copy_dir(src, dst, os::ExistingFiles::replace));
    EXPECT_FALSE(std::filesystem::is_symlink(dst / "link.txt"));
    EXPECT_EQ(Sandbox::read(dst / "link.txt"), "linked content");

    std::filesystem::create_symlink(env.root() / "nowhere", src / "dangling");
    // The dangling link's target is missing, so the copy ends with the not-found text of code 2.
    EXPECT_EQ(os::copy_dir(src, env.root() / "t2", os::ExistingFiles::replace).error(), os::os_error_text(2));
}

// A link to a folder is copied as that folder, unless it leads back into a folder being copied.
// With a taker for entries that cannot be copied, each of those goes to it and the copy goes on.
TEST(CopyDir, LinksToFoldersAndEntriesLeftOut) {
    if (test::running_under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links";
    namespace fs = std::filesystem;
    Sandbox env;
    auto src = env.root() / "src";
    Sandbox::write(env.root() / "elsewhere/sub/a.txt", "a");
    Sandbox::write(src / "own/b.txt", "b");
    // linked leads outside src and is copied as a folder. up leads back to src, self leads into
    // elsewhere while it is being copied through linked, and root leads to a folder that holds the
    // destination.
    fs::create_symlink(env.root() / "elsewhere", src / "linked");
    fs::create_symlink(src, src / "own/up");                       // back to the top
    fs::create_symlink(env.root() / "elsewhere", env.root() / "elsewhere/sub/self");  // into itself
    fs::create_symlink(env.root(), src / "own/root");  // holds the destination
    for (auto existing : {os::ExistingFiles::replace, os::ExistingFiles::keep}) {
        auto dst = env.root() / (existing == os::ExistingFiles::keep ? "kept" : "replaced");
        std::vector<std::string> left;
        // The taker gets each left-out entry's path as the copy reached it, here made relative to
        // the sandbox, so self is reported under src/linked.
        ASSERT_TRUE(os::copy_dir(src, dst, existing, [&](const fs::path& entry, const std::string&) {
            left.push_back(entry.lexically_relative(env.root()).generic_string());
        }));
        // Sorting makes the check independent of the order in which the copy visits entries.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"src/linked/sub/self", "src/own/root", "src/own/up"}));
        EXPECT_FALSE(fs::is_symlink(dst / "linked"));
        EXPECT_EQ(Sandbox::read(dst / "linked/sub/a.txt"), "a");
        EXPECT_EQ(Sandbox::read(dst / "own/b.txt"), "b");
        // Left-out links leave nothing at the destination, not even a link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "own/up")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "linked/sub/self")));
    }
    // Without a taker the loop ends the copy.
    EXPECT_FALSE(os::copy_dir(src, env.root() / "t", os::ExistingFiles::replace));
}

// A source that is not a folder, or a folder that holds the destination (which would copy its own
// copy without end), ends the copy at once, or with a taker is left out whole: nothing is made at
// the destination. Links to such folders: LinksToFoldersAndEntriesLeftOut.
TEST(CopyDir, ASourceThatIsNoFolderOrHoldsTheDestinationIsLeftOutWhole) {
    namespace fs = std::filesystem;
    Sandbox env;
    auto src = env.root() / "src";
    Sandbox::write(src / "a.txt", "a");
    Sandbox::write(env.root() / "file", "f");
    struct Case {
        fs::path from, to;
        std::string error;
    } cases[] = {
        {env.root() / "file", env.root() / "t1", os::read_dir(env.root() / "file").error()},
        {src, src / "copy", "a folder that holds the copy's destination"},
        {src, src / "deeper/copy", "a folder that holds the copy's destination"},
        {env.root(), src / "copy", "a folder that holds the copy's destination"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.to.string());
        // Without a taker the case fails with its error text.
        EXPECT_EQ(os::copy_dir(c.from, c.to, os::ExistingFiles::replace).error(), c.error);
        std::vector<std::pair<fs::path, std::string>> left;
        // With keep and a taker, the source itself is reported once with that text, and the copy
        // counts as done.
        ASSERT_TRUE(os::copy_dir(c.from, c.to, os::ExistingFiles::keep,
                                 [&](const fs::path& entry, const std::string& e) { left.emplace_back(entry, e); }));
        EXPECT_EQ(left, (std::vector<std::pair<fs::path, std::string>>{{c.from, c.error}}));
        // copy_dir_whole with a taker that ignores reports also succeeds.
        ASSERT_TRUE(os::copy_dir_whole(c.from, c.to, [](const fs::path&, const std::string&) {}));
        // None of the three calls created the destination.
        EXPECT_FALSE(fs::exists(c.to));
    }
    // A folder beside the destination whose name it begins with does not hold it.
    ASSERT_TRUE(os::copy_dir(src, env.root() / "src-copy", os::ExistingFiles::replace));
    EXPECT_EQ(Sandbox::read(env.root() / "src-copy/a.txt"), "a");
}

// Only regular files are read or written: a FIFO would block the caller, a device would read
// without end (or as empty) and swallow writes. Each is refused at once and left as it was.
TEST(Fs, OnlyRegularFilesAreReadOrWritten) {
    namespace fs = std::filesystem;
    Sandbox sb;
    std::vector<fs::path> specials;
#ifdef _WIN32
    const fs::path pipe = test::pipe_namespace_folder() / "file.json";
    test::PipeServer server(pipe);
    specials = {"NUL", sb.root() / "NUL", pipe};  // a device name, also in a folder; a named pipe
#else
    const auto fifo = sb.root() / "fifo", device = sb.root() / "device";
    test::make_fifo(fifo);
    specials = {fifo};
    // The device link is optional; without it only the FIFO is checked.
    const bool with_device = test::link_to_device(device, sb.root() / "dev/null");
    if (with_device) specials.push_back(device);
    test::FifoRelease release({fifo});
#endif
    const auto plain = sb.root() / "plain.txt";
    Sandbox::write(plain, "text");
    const auto refused = os::not_a_regular_file_text();
    // Turns a success into "<succeeded>", so a wrongly successful call shows as a mismatch instead
    // of reading error() from a value.
    auto error_of = [](const auto& r) { return r ? std::string("<succeeded>") : r.error(); };
    for (auto& p : specials) {
        SCOPED_TRACE(p.string());
        // There, and neither a file nor a folder (a named pipe blocks its reader as a FIFO does).
        auto m = os::metadata(p);
        ASSERT_TRUE(m) << m.error();
        EXPECT_FALSE(m->is_file || m->is_dir);
        EXPECT_EQ(error_of(os::read_file(p)), refused);
        EXPECT_EQ(error_of(os::read_to_string(p)), refused);
        EXPECT_EQ(error_of(os::read_from(p, 0)), refused);
        EXPECT_EQ(error_of(os::write_file(p, "x")), refused);
        EXPECT_EQ(error_of(os::write_file_replace(p, "x")), refused);
        EXPECT_EQ(error_of(os::append_once(p, "x")), refused);
        // copy_file and copy_file_replace are checked with the special file both as source and as
        // destination.
        EXPECT_EQ(error_of(os::copy_file(p, sb.root() / "copy")), refused);
        EXPECT_EQ(error_of(os::copy_file(plain, p)), refused);
        EXPECT_EQ(error_of(os::copy_file_replace(p, sb.root() / "copy")), refused);
        EXPECT_EQ(error_of(os::copy_file_replace(plain, p)), refused);
        // No refused copy left a file at the destination.
        EXPECT_FALSE(fs::exists(sb.root() / "copy"));
    }
#ifdef _WIN32
    // The pipe's server never received a write.
    EXPECT_FALSE(server.written());
#else
    // Each special file keeps its type after the refused calls.
    EXPECT_TRUE(fs::is_fifo(fifo));
    if (with_device) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
#endif
    // The plain file is unchanged by its use as a copy source.
    EXPECT_EQ(Sandbox::read(plain), "text");
    EXPECT_EQ(os::read_file(plain).value(), "text");
}

TEST(Fs, NonAsciiNamesRoundTrip) {
    Sandbox sb;
    const std::string name = "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x90\xA2.txt";  // café ☕ 🐢
    // The path is built from UTF-8 text, then checked through read_dir's UTF-8 name and through
    // exact_utf8.
    auto p = os::path_from_utf8(os::display(sb.root()) + "/" + name);
    ASSERT_TRUE(os::write_file(p, "x"));
    auto entries = os::read_dir(sb.root()).value();
    bool found = false;
    for (auto& e : entries) found |= e.name == name && e.path == p;
    EXPECT_TRUE(found);
    EXPECT_EQ(os::exact_utf8(p).value(), os::display(sb.root()) + "/" + name);
    EXPECT_EQ(os::read_file(p).value(), "x");
}

TEST(Fs, LongPathsBeyond260Characters) {
    Sandbox sb;
    auto dir = sb.root();
    // Twelve 30-character parts, each with its separator, add 372 characters to the root, past the
    // 300 the next line requires.
    for (int i = 0; i < 12; ++i) dir /= std::string(30, static_cast<char>('a' + i));
    auto file = dir / "f.txt";
    ASSERT_GT(file.native().size(), 300u);
    ASSERT_TRUE(os::create_dir_all(dir));
    ASSERT_TRUE(os::write_file(file, "deep"));
    ASSERT_TRUE(os::append_once(file, "er"));
    EXPECT_EQ(os::read_file(file).value(), "deeper");
    EXPECT_EQ(os::metadata(file)->len, 6u);
    ASSERT_TRUE(os::write_file_replace(file, "new"));
    EXPECT_EQ(os::read_file(file).value(), "new");
    // Removing the first of those parts takes the whole deep tree with it.
    ASSERT_TRUE(os::remove_dir_all(sb.root() / "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    EXPECT_FALSE(os::exists(file));
}

TEST(Fs, CanonicalPath) {
    Sandbox sb;
    Sandbox::write(sb.root() / "dir/f.txt", "x");
    // The ".." step must be resolved away.
    auto c = os::canonicalize(sb.root() / "dir/../dir/f.txt");
    ASSERT_TRUE(c) << c.error();
#ifdef _WIN32
    // The extended-length form: \\?\ and the drive path.
    EXPECT_TRUE(c->native().starts_with(L"\\\\?\\")) << os::display(*c);
    EXPECT_TRUE(c->native().ends_with(L"\\dir\\f.txt")) << os::display(*c);
#else
    // On POSIX the result matches the standard library's canonical path.
    EXPECT_EQ(*c, std::filesystem::canonical(sb.root() / "dir/f.txt"));
#endif
    EXPECT_EQ(os::read_file(*c).value(), "x");
    // A missing path cannot be made canonical.
    EXPECT_FALSE(os::canonicalize(sb.root() / "missing"));
}

TEST(Fs, Utf8Texts) {
    // The invalid byte becomes U+FFFD, and valid UTF-8 passes unchanged through path_from_utf8,
    // exact_utf8 and path_arg_text.
    EXPECT_EQ(lossy_utf8("a\xffz"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(os::exact_utf8(os::path_from_utf8("caf\xC3\xA9")).value(), "caf\xC3\xA9");
    EXPECT_EQ(os::path_arg_text(os::path_from_utf8("caf\xC3\xA9")), "caf\xC3\xA9");
#ifdef _WIN32
    // Text that is not UTF-8 never reaches a wide call as it is: the path keeps what can be read.
    // A path that is not valid UTF-16 is shown with U+FFFD and refused as exact text.
    EXPECT_EQ(os::path_from_utf8("bad\xff").native(), L"bad\xFFFD");
    // 0xD800 on its own is a lone surrogate: allowed in a Windows name but with no UTF-8 form.
    std::filesystem::path lone(std::wstring(L"bad\xD800z"));
    EXPECT_EQ(os::display(lone), "bad\xEF\xBF\xBDz");
    EXPECT_EQ(os::exact_utf8(lone).error(), kInvalidUtf8Path);
#else
    EXPECT_EQ(os::path_from_utf8("bad\xff").native(), "bad\xff");  // paths are bytes
    EXPECT_FALSE(os::exact_utf8(std::filesystem::path("bad\xff")).has_value());
    EXPECT_EQ(os::display(std::filesystem::path("bad\xff")), "bad\xEF\xBF\xBD");
#endif
}

#ifdef _WIN32
TEST(Fs, WindowsReplaceRefusesReadOnlyFile) {
    Sandbox sb;
    auto p = sb.root() / "locked.json";
    Sandbox::write(p, "old");
    ASSERT_TRUE(::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY));
    auto r = os::write_file_replace(p, "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), os::os_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Sandbox::read(p), "old");
    EXPECT_EQ(os::read_dir(sb.root())->size(), 4u);  // home, bin, tmp and the file: no temp left
    // A tree holding read-only files is still removed whole, as on POSIX.
    ASSERT_TRUE(os::remove_dir_all(sb.root()));
}

TEST(Fs, WindowsNamesThatAreNotUnicode) {
    if (test::running_under_wine()) GTEST_SKIP() << "Wine keeps names as UTF-8 on the host: no lone surrogates";
    Sandbox sb;
    // 0xDC00 is a lone surrogate; the file is made and found by its exact wide path.
    auto p = sb.root() / std::wstring(L"odd\xDC00.txt");
    ASSERT_TRUE(os::write_file(p, "x"));
    bool found = false;
    auto entries = os::read_dir(sb.root()).value();
    for (auto& e : entries) {
        if (e.path == p) {
            found = true;
            // read_dir shows the surrogate as U+FFFD in the name but keeps the exact path, so the
            // file stays reachable.
            EXPECT_EQ(e.name, "odd\xEF\xBF\xBD.txt");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(os::read_file(p).value(), "x");
}
#endif

#ifndef _WIN32
TEST(KnownFolders, PosixFollowHomeAndXdg) {
    Sandbox sb;
    os::reset_known_folders_for_tests();
    // With XDG_DATA_HOME unset, Profile is HOME, RoamingAppData is HOME/.config and LocalAppData
    // is HOME/.local/share.
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::Profile).value(), sb.home());
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::RoamingAppData).value(), sb.home() / ".config");
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.home() / ".local/share");
    sb.set_env("XDG_DATA_HOME", "relative/ignored");
    // A relative XDG_DATA_HOME is ignored, while an absolute one is used as it stands. The same
    // call gives a new answer after each change.
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.home() / ".local/share");
    sb.set_env("XDG_DATA_HOME", (sb.root() / "data").string());
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.root() / "data");
    sb.set_env("XDG_DATA_HOME", std::nullopt);
    sb.set_env("HOME", "");
    // With XDG_DATA_HOME unset and HOME empty, neither folder has an answer.
    EXPECT_FALSE(os::known_folder_path(os::KnownFolder::Profile));
    EXPECT_FALSE(os::known_folder_path(os::KnownFolder::LocalAppData));
    EXPECT_EQ(os::temp_dir(), sb.tmp());
}
#else
TEST(KnownFolders, WindowsAnswersFromTheSystem) {
    Sandbox sb;
    os::reset_known_folders_for_tests();
    // Each folder must come back absolute and existing.
    for (auto f : {os::KnownFolder::Profile, os::KnownFolder::RoamingAppData, os::KnownFolder::LocalAppData}) {
        auto p = os::known_folder_path(f);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->is_absolute()) << os::display(*p);
        EXPECT_TRUE(os::is_dir(*p)) << os::display(*p);
    }
    // The temp folder follows TMP, which the sandbox set.
    EXPECT_EQ(os::temp_dir(), sb.tmp());
}
#endif

TEST(KnownFolders, TestSwitchAnswersAndCanBeUnresolvable) {
    Sandbox sb;
    // The override answers in place of the system, and an empty optional makes the folder
    // unresolvable.
    os::set_known_folder_for_tests(os::KnownFolder::LocalAppData, sb.root() / "local");
    os::set_known_folder_for_tests(os::KnownFolder::Profile, std::nullopt);
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.root() / "local");
    EXPECT_FALSE(os::known_folder_path(os::KnownFolder::Profile));
}

TEST(Env, UnsetEmptyAndNonAsciiValues) {
    Sandbox sb;
    sb.set_env("BRIMOR_TEST_VALUE", std::nullopt);
    // An unset variable gives no value, while an empty one gives an empty string.
    EXPECT_FALSE(os::env_var("BRIMOR_TEST_VALUE"));
    sb.set_env("BRIMOR_TEST_VALUE", "");
    EXPECT_EQ(os::env_var("BRIMOR_TEST_VALUE").value(), "");
    sb.set_env("BRIMOR_TEST_VALUE", "caf\xC3\xA9 \xF0\x9F\x90\xA2");
    EXPECT_EQ(os::env_var("BRIMOR_TEST_VALUE").value(), "caf\xC3\xA9 \xF0\x9F\x90\xA2");
    // A name that is not UTF-8 gives no value.
    EXPECT_FALSE(os::env_var("bad\xff"));
}

TEST(Process, CapturesOutputExitCodeEnvAndFolder) {
    Sandbox sb;
    auto tool = sb.bin() / "tool.exe";
    // The probe exits with 7. It reports its argument, its folder, the two listed variables and
    // its standard input, and writes "err\n" to standard error.
    Sandbox::write_probe(tool, 7, {"ADDED", "PATH"}, "err\n");
    os::ProcessOptions opt;
    opt.env = {{"ADDED", "v"}};
    opt.cwd = sb.tmp();
    // "a b" must arrive as one argument.
    auto r = os::run_process(tool, {"a b"}, opt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 7);
    // The environment is inherited with the variable added; standard input is the null device.
    EXPECT_EQ(r->out, "arg:a b\ncwd:" + os::display(sb.tmp()) + "\nenv:ADDED=v\nenv:PATH=" +
                          os::env_var("PATH").value() + "\nstdin:0\n");
    EXPECT_EQ(r->err, "err\n");  // bytes as written: no line-end translation

    // With standard error not captured, err stays empty.
    opt.capture_stderr = false;
    r = os::run_process(tool, {}, opt);
    EXPECT_EQ(r->err, "");

    auto missing = os::run_process(sb.bin() / "nope.exe", {});
    ASSERT_FALSE(missing);
    // A program that is not there fails to start, with code 2 in the text.
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos);
}

// The restart's PowerShell script, passed as one argument.
constexpr const char* kStartAppScript =
    "$app = Get-StartApps | Where-Object { $_.Name -eq 'Claude' } | Select-Object -First 1; if (-not $app) { exit 1 }; "
    "Start-Process \"explorer.exe\" \"shell:AppsFolder\\$($app.AppId)\"";

TEST(Process, ArgumentsArriveUnchanged) {
    Sandbox sb;
    // Pins the script's length, so any change to its text fails here first.
    ASSERT_EQ(std::string(kStartAppScript).size(), 175u);
    auto record = sb.root() / "rec";
    Sandbox::write_recorder(sb.bin() / "powershell.exe", record);
    // Empty and blank arguments, lone quotes and backslashes, trailing backslashes, shell
    // metacharacters and non-ASCII text must each reach the program byte for byte.
    std::vector<std::string> args{
        "-NoProfile", "-Command", kStartAppScript, "", "a b", "\"", "\\", "\\\\server\\share\\", "trailing\\",
        "quote\\\"inside", "\\\"", "tab\there", "%PATH%", "^&|<>", "caf\xC3\xA9 \xF0\x9F\x90\xA2", "  ",
        "C:\\Program Files\\x\\",
    };
    // The bare name resolves to the recorder written as powershell.exe in the sandbox's bin, and
    // the recorder writes down each argument list it receives.
    auto r = os::run_bare("powershell", args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 0);
    // The program ran exactly once, with the list unchanged.
    EXPECT_EQ(Sandbox::read_record(record), (std::vector<std::vector<std::string>>{args}));
}

TEST(Process, ArgumentsThatCannotBePassedAreRefused) {
    Sandbox sb;
    auto record = sb.root() / "rec";
    Sandbox::write_recorder(sb.bin() / "tool.exe", record);
    // A NUL would end the text early on both systems: refused, never cut, and nothing is started.
    const std::string nul("nul\0inside", 10);
    auto run = os::run_process(sb.bin() / "tool.exe", {"a", nul});
    auto left_running = os::spawn_detached(sb.bin() / "tool.exe", {nul});
    auto opened = os::open_with_default_handler(nul);
    // Each of the three calls must have failed, all with the same text.
    for (auto* error : {run ? nullptr : &run.error(), left_running ? nullptr : &left_running.error(),
                        opened ? nullptr : &opened.error()}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "nul byte found in provided data");
    }
#ifdef _WIN32
    EXPECT_FALSE(os::run_process(sb.bin() / "tool.exe", {"bad\xff"}));
    // On Windows an argument that is not UTF-8 is refused before the recorder can run, so no
    // record exists.
    EXPECT_FALSE(os::exists(record));
#else
    // POSIX arguments are bytes.
    EXPECT_TRUE(os::run_process(sb.bin() / "tool.exe", {"bad\xff"}));
    EXPECT_EQ(Sandbox::read_record(record), (std::vector<std::vector<std::string>>{{"bad\xff"}}));
#endif
}

TEST(Process, BareNamesGetExeAndAreFoundOnPath) {
    Sandbox sb;
    auto record = sb.root() / "rec";
    Sandbox::write_recorder(sb.bin() / "taskkill.exe", record, "", 0);
    // taskkill is found as taskkill.exe in the sandbox's bin, found through PATH.
    EXPECT_EQ(os::resolve_bare_program("taskkill").value(), sb.bin() / "taskkill.exe");
    // run_process_hidden answers only yes or no, and the recorder's exit code 0 counts as yes.
    EXPECT_TRUE(os::run_process_hidden("taskkill", {"/IM", "Claude.exe", "/F"}));
    EXPECT_EQ(Sandbox::read_record(record), (std::vector<std::vector<std::string>>{{"/IM", "Claude.exe", "/F"}}));
    // Before its recorder exists, powershell is neither resolved nor run.
    EXPECT_FALSE(os::resolve_bare_program("powershell"));
    EXPECT_FALSE(os::run_process_hidden("powershell", {}));
    Sandbox::write_recorder(sb.bin() / "powershell.exe", record, "", 1);
    EXPECT_FALSE(os::run_process_hidden("powershell", {}));  // started, but exit code 1
}

TEST(Process, HiddenRunsHaveNoWindowAndDiscardTheirOutput) {
    Sandbox sb;
    auto console = sb.root() / "console";
    // The scripted taskkill.exe writes its window state into console and prints one line to
    // standard output.
    Sandbox::write_scripted(sb.bin() / "taskkill.exe", {{{"write", test::path_text(console)}, {"text", "{no_window}"}},
                                                         {{"stdout", "taskkill output\n"}}});
    EXPECT_TRUE(os::run_process_hidden("taskkill", {"/PID", "1", "/F"}));
#ifdef _WIN32
    EXPECT_EQ(Sandbox::read(console), "1");  // CREATE_NO_WINDOW
#endif

    // The inherited handles are this program's own; captured, they are the pipes of the run.
    os::ProcessOptions inherit;
    inherit.inherit_std_handles = true;
    auto r = os::run_process(sb.bin() / "taskkill.exe", {}, inherit);
    ASSERT_TRUE(r) << r.error();
    // With the handles inherited, nothing is captured, so out is empty.
    EXPECT_EQ(r->out, "");
#ifdef _WIN32
    EXPECT_EQ(Sandbox::read(console), "0");  // no flag given
#endif
}

TEST(Process, BareNamesAreNotLookedUpInTheCurrentFolder) {
    Sandbox sb;
    auto here = sb.root() / "cwd";
    Sandbox::write_recorder(here / "only-here.exe", sb.root() / "rec");
    auto before = std::filesystem::current_path();
    // The current folder is restored before the assertion, so later tests run in the original
    // folder.
    std::filesystem::current_path(here);
    auto found = os::resolve_bare_program("only-here");
    std::filesystem::current_path(before);
    // only-here.exe exists only in the current folder, so no match means that folder was not
    // searched.
    EXPECT_FALSE(found);
}

#ifdef _WIN32
TEST(Process, WindowsBareNameSearchOrder) {
    Sandbox sb;
    auto record = sb.root() / "rec";
    // The sandbox's stand-ins for the system folder and the Windows folder come before PATH.
    Sandbox::write_recorder(sb.bin() / "tool.exe", record);
    // Each new copy wins over the last: the one on PATH, then the one in windows, then the one in
    // system32.
    EXPECT_EQ(os::resolve_bare_program("tool").value(), sb.bin() / "tool.exe");
    Sandbox::write_recorder(sb.root() / "windows/tool.exe", record);
    EXPECT_EQ(os::resolve_bare_program("tool").value(), sb.root() / "windows/tool.exe");
    Sandbox::write_recorder(sb.root() / "system32/tool.exe", record);
    EXPECT_EQ(os::resolve_bare_program("tool").value(), sb.root() / "system32/tool.exe");
    // A folder of that name is not a program.
    std::filesystem::create_directories(sb.root() / "system32/dir.exe");
    Sandbox::write_recorder(sb.bin() / "dir.exe", record);
    // system32/dir.exe is a folder, so the search passes over it and finds the program in bin.
    EXPECT_EQ(os::resolve_bare_program("dir").value(), sb.bin() / "dir.exe");
}

TEST(Process, WindowsExitCodeKeepsAll32Bits) {
    Sandbox sb;
    Sandbox::write_probe(sb.bin() / "crash.exe", static_cast<int>(0xC0000005u));
    auto r = os::run_process(sb.bin() / "crash.exe", {});
    ASSERT_TRUE(r) << r.error();
    // Read as a signed 32-bit value, 0xC0000005 is -1073741819 (3221225477 - 2^32), and exit_code
    // must keep all of it.
    EXPECT_EQ(r->exit_code, -1073741819);
}
#endif

TEST(Process, StartWithoutWaitingReportsTheStartErrorAndLeavesNoChild) {
    Sandbox sb;
    Sandbox::write(sb.root() / "folder.exe/inside", "");
    Sandbox::write(sb.root() / "garbage.exe", "not a program\n");
    struct Case {
        const char* name;
        std::string error;
    } cases[] = {
#ifdef _WIN32
        // Wine answers a folder with "invalid handle" where Windows denies access.
        {"folder.exe", os::os_error_text(test::running_under_wine() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED)},
        {"garbage.exe", os::os_error_text(ERROR_BAD_EXE_FORMAT)},
#else
        {"folder.exe", "Permission denied (os error 13)"},
        {"garbage.exe", "Exec format error (os error 8)"},
        {"plain.exe", "Permission denied (os error 13)"},  // no execute bit
#endif
        {"missing.exe", os::os_error_text(2)},
    };
#ifndef _WIN32
    // garbage.exe gets an execute bit, so its start fails on its format. plain.exe has a "#!" line
    // but no execute bit.
    std::filesystem::permissions(sb.root() / "garbage.exe", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    Sandbox::write(sb.root() / "plain.exe", "#!/bin/sh\n");
#endif
    for (auto& c : cases) {
        auto r = os::spawn_detached(sb.root() / c.name, {});
        ASSERT_FALSE(r) << c.name;
        // Each start failure comes back from spawn_detached itself, as the text os_error_text
        // gives.
        EXPECT_EQ(r.error(), c.error) << c.name;
    }

    auto record = sb.root() / "rec";
    Sandbox::write_recorder(sb.bin() / "tool.exe", record);
    ASSERT_TRUE(os::spawn_detached(sb.bin() / "tool.exe", {"a b", ""}));
    // Polls the record up to 200 times, 20 ms apart (about 4 s), because the detached program runs
    // on its own schedule.
    for (int i = 0; i < 200 && Sandbox::read_record(record).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Sandbox::read_record(record), (std::vector<std::vector<std::string>>{{"a b", ""}}));
#ifndef _WIN32
    // Nothing of ours is left to reap: the started program belongs to init.
    int status = 0;
    // With no child left, waitpid(-1, WNOHANG) fails with ECHILD instead of returning 0 for a
    // child still running.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
}

TEST(Thread, RunsOnANewThreadWithTheStackAskedFor) {
    auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    bool done = false;
    // The stack asked for is 8u << 20, 8 MiB.
    ASSERT_TRUE(os::run_on_thread_with_stack(
        [&] {
            ran_on = std::this_thread::get_id();
            // More than a default thread's stack on Windows (1 MiB), used end to end.
            std::array<volatile char, 6u << 20> big;
            for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = 1;
            done = big[big.size() - 4096] == 1;
        },
        8u << 20));
    // done is read after the call returns, so the call must have waited for the thread to finish.
    EXPECT_TRUE(done);  // waited for
    EXPECT_NE(ran_on, caller);
}
