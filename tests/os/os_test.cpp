#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/text.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"
#include "support/sandbox.hpp"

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
    for (auto& c : cases) EXPECT_EQ(os::split_paths_windows(c.text), c.parts) << c.text;
    EXPECT_EQ(os::join_paths_windows({"C:\\x;y", "C:\\z", ""}).value(), "\"C:\\x;y\";C:\\z;");
    EXPECT_FALSE(os::join_paths_windows({"bad\"quote"}).has_value());
    // Split of a join gives the elements back.
    std::vector<std::string> round{"a;b", "", "c d"};
    EXPECT_EQ(os::split_paths_windows(os::join_paths_windows(round).value()), round);
}

TEST(PathLists, PosixRules) {
    EXPECT_EQ(os::split_paths_posix("/a::/b:"), (std::vector<std::string>{"/a", "", "/b", ""}));
    EXPECT_EQ(os::join_paths_posix({"/a", "/b"}).value(), "/a:/b");
    EXPECT_FALSE(os::join_paths_posix({"/a:b"}).has_value());
}

TEST(Fs, ErrorTextsCarryTheCode) {
    Sandbox sb;
    auto r = os::read_file(sb.root() / "missing");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(os::exists(sb.root() / "missing"));
}

TEST(Fs, ReadWriteAppendAndTail) {
    Sandbox sb;
    auto p = sb.root() / "a" / "b" / "f.txt";
    ASSERT_TRUE(os::create_dir_all(p.parent_path()));
    ASSERT_TRUE(os::write_file(p, "hello"));
    ASSERT_TRUE(os::append_once(p, " world\n"));
    EXPECT_EQ(os::read_file(p).value(), "hello world\n");
    EXPECT_EQ(os::read_from(p, 6).value(), "world\n");
    EXPECT_EQ(os::metadata(p)->len, 12u);
    Sandbox::write(sb.root() / "bad.txt", "\xff\xfe");
    EXPECT_EQ(os::read_to_string(sb.root() / "bad.txt").error(), "stream did not contain valid UTF-8");
}

TEST(Fs, ReplaceLeavesOldFileWholeOnFailure) {
    Sandbox sb;
    auto p = sb.root() / "settings.json";
    ASSERT_TRUE(os::write_file_replace(p, "old content"));
    os::set_write_fault_for_tests("settings.json", 3);
    auto r = os::write_file_replace(p, "new content that fails");
    os::set_write_fault_for_tests("");
    EXPECT_FALSE(r);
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

TEST(Fs, ReplaceWritesThroughALinkAndRefusesAReadOnlyFile) {
    Sandbox sb;
    auto target = sb.root() / "real/file.json";
    Sandbox::write(target, "old");
    std::filesystem::create_symlink(target, sb.root() / "link.json");
    ASSERT_TRUE(os::write_file_replace(sb.root() / "link.json", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(sb.root() / "link.json"));
    EXPECT_EQ(Sandbox::read(target), "new");

    // The owner's write bit cleared marks it read-only, for root too.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    for (auto& p : {target, sb.root() / "link.json"}) {
        auto r = os::write_file_replace(p, "newer");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Permission denied (os error 13)");
        EXPECT_EQ(Sandbox::read(target), "new");
    }
}

TEST(Fs, RemoveTreeDoesNotFollowLinks) {
    Sandbox sb;
    Sandbox::write(sb.root() / "keep/inner.txt", "x");
    Sandbox::write(sb.root() / "tree/a/b.txt", "y");
    ASSERT_TRUE(os::create_dir_link(sb.root() / "keep", sb.root() / "tree/link"));
    ASSERT_TRUE(os::remove_dir_all(sb.root() / "tree"));
    EXPECT_FALSE(os::exists(sb.root() / "tree"));
    EXPECT_EQ(Sandbox::read(sb.root() / "keep/inner.txt"), "x");
}

TEST(CopyDir, CopiesTreeReplacingFilesAndFollowingLinks) {
    Sandbox env;
    auto src = env.root() / "src", dst = env.root() / "dst";
    Sandbox::write(src / "a.txt", "new");
    Sandbox::write(src / "sub/deeper/b.txt", "b");
    Sandbox::write(env.root() / "elsewhere.txt", "linked content");
    std::filesystem::create_symlink(env.root() / "elsewhere.txt", src / "link.txt");
    Sandbox::write(dst / "a.txt", "old");
    Sandbox::write(dst / "keep.txt", "keep");

    ASSERT_TRUE(os::copy_dir(src, dst, os::ExistingFiles::replace));
    EXPECT_EQ(Sandbox::read(dst / "a.txt"), "new");
    EXPECT_EQ(Sandbox::read(dst / "sub/deeper/b.txt"), "b");
    EXPECT_EQ(Sandbox::read(dst / "keep.txt"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dst / "link.txt"));
    EXPECT_EQ(Sandbox::read(dst / "link.txt"), "linked content");
}

TEST(CopyDir, FailuresEndTheCopy) {
    Sandbox env;
    EXPECT_EQ(os::copy_dir(env.root() / "missing", env.root() / "t", os::ExistingFiles::replace).error(),
              "No such file or directory (os error 2)");
    auto src = env.root() / "src";
    std::filesystem::create_directories(src);
    std::filesystem::create_symlink(env.root() / "nowhere", src / "dangling");
    EXPECT_EQ(os::copy_dir(src, env.root() / "t2", os::ExistingFiles::replace).error(), "No such file or directory (os error 2)");
}

TEST(Fs, Utf8Texts) {
    EXPECT_EQ(lossy_utf8("a\xffz"), "a\xEF\xBF\xBDz");
    EXPECT_FALSE(os::exact_utf8(std::filesystem::path("bad\xff")).has_value());
    EXPECT_EQ(os::exact_utf8(std::filesystem::path("caf\xC3\xA9")).value(), "caf\xC3\xA9");
}

TEST(KnownFolders, FollowHomeAndXdg) {
    Sandbox sb;
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::Profile).value(), sb.home());
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::RoamingAppData).value(), sb.home() / ".config");
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.home() / ".local/share");
    sb.set_env("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.home() / ".local/share");
    sb.set_env("XDG_DATA_HOME", (sb.root() / "data").string());
    EXPECT_EQ(os::known_folder_path(os::KnownFolder::LocalAppData).value(), sb.root() / "data");
    sb.set_env("XDG_DATA_HOME", std::nullopt);
    sb.set_env("HOME", "");
    EXPECT_FALSE(os::known_folder_path(os::KnownFolder::Profile));
    EXPECT_FALSE(os::known_folder_path(os::KnownFolder::LocalAppData));
    EXPECT_EQ(os::temp_dir(), sb.tmp());
}

TEST(Process, CapturesOutputExitCodeEnvAndFolder) {
    Sandbox sb;
    auto tool = sb.bin() / "tool.exe";
    Sandbox::write_script(tool, "printf 'out:%s:%s' \"$1\" \"$ADDED\"; printf 'err' >&2; pwd >&2; read x && echo got; exit 7\n");
    os::ProcessOptions opt;
    opt.env = {{"ADDED", "v"}};
    opt.cwd = sb.tmp();
    auto r = os::run_process(tool, {"a b"}, opt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 7);
    EXPECT_EQ(r->out, "out:a b:v");  // standard input is the null device
    EXPECT_EQ(r->err, "err" + sb.tmp().string() + "\n");

    opt.capture_stderr = false;
    r = os::run_process(tool, {}, opt);
    EXPECT_EQ(r->err, "");

    auto missing = os::run_process(sb.bin() / "nope.exe", {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos);
}

TEST(Process, BareNamesGetExeAndAreFoundOnPath) {
    Sandbox sb;
    auto record = sb.root() / "rec";
    Sandbox::write_recorder(sb.bin() / "taskkill.exe", record, "", 0);
    EXPECT_EQ(os::resolve_bare_program("taskkill").value(), sb.bin() / "taskkill.exe");
    EXPECT_TRUE(os::run_process_hidden("taskkill", {"/IM", "Claude.exe", "/F"}));
    EXPECT_EQ(Sandbox::read_record(record), (std::vector<std::vector<std::string>>{{"/IM", "Claude.exe", "/F"}}));
    EXPECT_FALSE(os::resolve_bare_program("powershell"));
    EXPECT_FALSE(os::run_process_hidden("powershell", {}));
}

TEST(Process, StartWithoutWaitingReportsTheExecErrorAndLeavesNoChild) {
    Sandbox sb;
    Sandbox::write(sb.root() / "folder.exe/inside", "");
    Sandbox::write_script(sb.root() / "garbage.exe", "");
    Sandbox::write(sb.root() / "garbage.exe", "not a program\n");  // keeps its execute bits
    Sandbox::write(sb.root() / "plain.exe", "#!/bin/sh\n");
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"folder.exe", "Permission denied (os error 13)"},
        {"garbage.exe", "Exec format error (os error 8)"},
        {"plain.exe", "Permission denied (os error 13)"},  // no execute bit
        {"missing.exe", "No such file or directory (os error 2)"},
    };
    for (auto& c : cases) {
        auto r = os::spawn_detached(sb.root() / c.name, {});
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }

    auto record = sb.root() / "rec";
    Sandbox::write_recorder(sb.bin() / "tool.exe", record);
    ASSERT_TRUE(os::spawn_detached(sb.bin() / "tool.exe", {"a b", ""}));
    for (int i = 0; i < 100 && Sandbox::read_record(record).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Sandbox::read_record(record), (std::vector<std::vector<std::string>>{{"a b", ""}}));
    // Nothing of ours is left to reap: the started program belongs to init.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}
