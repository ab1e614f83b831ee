/*
 * Tests how the desktop app's config file and executable are located, how an install is detected
 * and logged, and how a restart stops and relaunches the app. Each test builds a LoggedSandbox,
 * whose constructor starts log capture, then creates files or folders under the sandbox's root,
 * roaming and local folders and compares the returned paths and captured log lines. Restart tests
 * put recorder or scripted programs under sb.bin() or at candidate paths and read their records to
 * see what ran with which arguments. Path text is compared with exact_path_text where separators
 * matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os/fs.hpp"
#include "platform/claude_desktop.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {

// Messages of the log lines written so far, without time stamp and level.
std::vector<std::string> log_messages(const Sandbox& sb) {
    // Splits the log on '\n'; text after the last newline still counts as a line, and a log ending
    // in '\n' adds no empty line.
    std::vector<std::string> out;
    std::string text = sb.log();
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl - pos);
        auto lead = line.find("] [INFO] ");
        // 9 is the length of "] [INFO] ", so "[t] [INFO] Restarting" becomes "Restarting"; lines
        // without that marker are kept whole.
        out.push_back(lead == std::string::npos ? line : line.substr(lead + 9));
        // With no further newline, pos jumps to the end and the loop stops.
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

struct LoggedSandbox : Sandbox {
    // Log capture starts with the sandbox, so log_messages sees only lines written during this
    // test.
    LoggedSandbox() { start_log(); }
    fs::path packages() const { return local() / "Packages"; }
    fs::path ordinary_config() const { return roaming() / "Claude/claude_desktop_config.json"; }
};

// Polls every 20 ms until the file exists and is non-empty or the limit passes, because a
// relaunched program writes its record on its own schedule.
bool wait_for_file(const fs::path& p, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(p) && fs::file_size(p) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TEST(ClaudeLocation, ConfigPathPrefersThePackageForm) {
    LoggedSandbox sb;
    // Nothing installed: the ordinary path all the same (created by the first write).
    EXPECT_EQ(locate_claude_config(), sb.ordinary_config());
    // No Packages entries yet, so no package directories are reported.
    EXPECT_TRUE(find_claude_msix_package_dirs().empty());

    // Lower-case names do not count; a plain file with the right prefix does.
    fs::create_directories(sb.packages() / "claude_lower");
    fs::create_directories(sb.packages() / "Other_1");
    // Neither a lower-case "claude_" folder nor an unrelated name counts, so the ordinary path
    // stays.
    EXPECT_EQ(locate_claude_config(), sb.ordinary_config());
    // The ordinary file now exists, yet the package form still wins over it once a "Claude_" entry
    // appears.
    Sandbox::write(sb.ordinary_config(), "{}");
    Sandbox::write(sb.packages() / "Claude_plainfile", "");
    // An entry is taken by its name alone, so a plain file counts as a package directory.
    EXPECT_EQ(find_claude_msix_package_dirs(), std::vector<fs::path>{sb.packages() / "Claude_plainfile"});
    EXPECT_EQ(locate_claude_config(), sb.packages() / "Claude_plainfile/LocalCache/Roaming/Claude/claude_desktop_config.json");

    // Two packages: the listing's first decides.
    fs::create_directories(sb.packages() / "Claude_pzif3ybsm0a2");
    // Order is compared with os::read_dir filtered by the "Claude_" prefix, so the result follows
    // the listing rather than a sort.
    auto dirs = find_claude_msix_package_dirs();
    ASSERT_EQ(dirs.size(), 2u);
    std::vector<fs::path> listed;
    auto entries = os::read_dir(sb.packages()).value();
    for (auto& e : entries)
        if (e.name.starts_with("Claude_")) listed.push_back(e.path);
    EXPECT_EQ(dirs, listed);
    // The config path is built from the first listed package.
    EXPECT_EQ(locate_claude_config(), dirs[0] / "LocalCache/Roaming/Claude" / "claude_desktop_config.json");
}

TEST(ClaudeLocation, UnresolvableFoldersContributeNothing) {
    LoggedSandbox sb;
    // With no known folders, neither the roaming nor the package location can be built.
    sb.drop_known_folders();
    EXPECT_EQ(locate_claude_config(), std::nullopt);
    // Removing ProgramFiles drops only its candidate; the x86 one remains.
    sb.set_env("ProgramFiles", std::nullopt);
    EXPECT_EQ(claude_exe_candidates(), std::vector<fs::path>{fs::path(sb.root() / "ProgramFilesX86") / "Claude/Claude.exe"});
    sb.set_env("ProgramFiles(x86)", std::nullopt);
    EXPECT_TRUE(claude_exe_candidates().empty());
    EXPECT_FALSE(is_claude_desktop_installed());
    // Detection with no candidates logs exactly one not-found line.
    EXPECT_EQ(log_messages(sb), std::vector<std::string>{"Claude Desktop not found (no Claude Desktop install signals)"});

    // A package under LocalAppData alone still locates the file.
    sb.set_known_folder(os::KnownFolder::LocalAppData, sb.root() / "local");
    // Only LocalAppData is restored, and the package lookup alone yields the config path.
    fs::create_directories(sb.root() / "local/Packages/Claude_x");
    EXPECT_EQ(locate_claude_config(), sb.root() / "local/Packages/Claude_x/LocalCache/Roaming/Claude/claude_desktop_config.json");
}

TEST(ClaudeLocation, CandidatesInFixedOrder) {
    LoggedSandbox sb;
    // Six candidates: four under the local folder, then ProgramFiles, then ProgramFilesX86.
    std::vector<fs::path> expected{
        sb.local() / "Microsoft/WindowsApps/Claude.exe", sb.local() / "Programs/Claude/Claude.exe",
        sb.local() / "AnthropicClaude/claude.exe",       sb.local() / "Claude/Claude.exe",
        sb.root() / "ProgramFiles/Claude/Claude.exe",    sb.root() / "ProgramFilesX86/Claude/Claude.exe",
    };
    EXPECT_EQ(claude_exe_candidates(), expected);
}

TEST(ClaudeDetection, EachSignalLogsOneLine) {
    // Places as the program composes them: a folder, then its relative part as written.
    enum Base { kRoot, kRoaming, kLocal };
    struct Place {
        Base base;
        std::string rel;  // a trailing "/" makes a folder
    };
    struct Case {
        std::vector<Place> create;
        bool found;
        std::string line;          // ends with the place shown, when there is one
        std::optional<Place> shown;
    } cases[] = {
        {{}, false, "Claude Desktop not found (no Claude Desktop install signals)", std::nullopt},
        {{{kRoaming, "Claude/claude_desktop_config.json"}}, true, "Claude Desktop found via config file at ",
         Place{kRoaming, "Claude/claude_desktop_config.json"}},
        {{{kRoaming, "Claude/claude_desktop_config.json"}, {kLocal, "Packages/Claude_abc/"}}, true,
         "Claude Desktop found via MSIX package directory at ", Place{kLocal, "Packages/Claude_abc"}},
        {{{kRoot, "ProgramFiles/Claude/Claude.exe"}, {kLocal, "Programs/Claude/Claude.exe"}}, true,
         "Claude Desktop found via executable candidate at ", Place{kLocal, "Programs/Claude/Claude.exe"}},
        // The execution alias wins over every other candidate; a folder of that name exists too.
        {{{kLocal, "Programs/Claude/Claude.exe"}, {kLocal, "Microsoft/WindowsApps/Claude.exe/"}}, true,
         "Claude Desktop found via executable candidate at ", Place{kLocal, "Microsoft/WindowsApps/Claude.exe"}},
        {{{kRoot, "ProgramFilesX86/Claude/Claude.exe"}}, true, "Claude Desktop found via executable candidate at ",
         Place{kRoot, "ProgramFilesX86/Claude/Claude.exe"}},
    };
    // Each case runs in a fresh sandbox, so earlier places never leak into later ones. The cases
    // show the precedence: a package beats the config file, and an earlier candidate beats a later
    // one.
    for (auto& c : cases) {
        LoggedSandbox sb;
        // Resolves a Place against the sandbox folder named by its base.
        auto at = [&](const Place& p) {
            fs::path base = p.base == kRoot ? sb.root() : p.base == kRoaming ? sb.roaming() : sb.local();
            return base / p.rel;
        };
        for (auto& p : c.create) {
            // A trailing "/" makes a directory; anything else becomes a file holding "x".
            if (p.rel.ends_with("/")) fs::create_directories(at(p));
            else Sandbox::write(at(p), "x");
        }
        EXPECT_EQ(is_claude_desktop_installed(), c.found) << c.line;
        std::string line = c.line;
        // Only cases with a shown place get a path appended; the not-found line stands alone.
        if (c.shown) {
            // The package folder comes from the listing, whole in the system's separators; the
            // ProgramFiles(x86) value is a folder whose last part is "ProgramFilesX86".
            if (c.shown->rel.starts_with("Packages/")) line += brimor::test::path_text(at(*c.shown));
            else if (c.shown->base == kRoot)
                line += brimor::test::exact_path_text(sb.root() / "ProgramFilesX86" / "Claude/Claude.exe");
            else line += brimor::test::exact_path_text(at(*c.shown));
        }
        // Each detection writes exactly one log line.
        EXPECT_EQ(log_messages(sb), std::vector<std::string>{line});
    }
}

TEST(ClaudeLocation, RelativePartsAreAppendedAsWritten) {
    // On Windows the folder, a backslash, then the part with its forward slashes.
    LoggedSandbox sb;
    // The native separator joins the folder to each relative part, while the part keeps its
    // forward slashes.
    const std::string sep(1, os::kNativePathSeparator);
    const std::string local = brimor::test::exact_path_text(sb.local());
    EXPECT_EQ(brimor::test::exact_path_text(locate_claude_config().value()),
              brimor::test::exact_path_text(sb.roaming()) + sep + "Claude/claude_desktop_config.json");
    auto candidates = claude_exe_candidates();
    ASSERT_EQ(candidates.size(), 6u);
    std::vector<std::string> texts;
    for (auto& c : candidates) texts.push_back(brimor::test::exact_path_text(c));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         local + sep + "Microsoft/WindowsApps/Claude.exe", local + sep + "Programs/Claude/Claude.exe",
                         local + sep + "AnthropicClaude/claude.exe", local + sep + "Claude/Claude.exe",
                         brimor::test::exact_path_text(sb.root() / "ProgramFiles") + sep + "Claude/Claude.exe",
                         brimor::test::exact_path_text(sb.root() / "ProgramFilesX86") + sep + "Claude/Claude.exe"}));

    // For a package, "LocalCache/Roaming/Claude" keeps its forward slashes, but the file name is
    // joined with a native separator.
    fs::create_directories(sb.packages() / "Claude_pzif3ybsm0a2");
    EXPECT_EQ(brimor::test::exact_path_text(locate_claude_config().value()),
              brimor::test::exact_path_text(find_claude_msix_package_dirs().at(0)) + sep + "LocalCache/Roaming/Claude" + sep +
                  "claude_desktop_config.json");
}

TEST(ClaudeDetection, LogLineForms) {
    LoggedSandbox sb;
    // The path is printed verbatim, mixed slashes included; found=false reads "not found via".
    log_claude_detection(false, kSignalConfigFile, fs::path("C:\\x/y.json"));
    // With kSignalNone the "(no ... install signals)" form is used even when found is true.
    log_claude_detection(true, kSignalNone, std::nullopt);
    EXPECT_EQ(log_messages(sb), (std::vector<std::string>{"Claude Desktop not found via config file at C:\\x/y.json",
                                                          "Claude Desktop found (no Claude Desktop install signals)"}));
}

TEST(ClaudeRestart, NotInstalledStartsNothing) {
    LoggedSandbox sb;
    // taskkill is available but must not run when nothing is installed, so no record appears.
    Sandbox::write_recorder(sb.bin() / "taskkill.exe", sb.root() / "taskkill.rec");
    auto r = restart_claude_desktop(std::chrono::milliseconds(0));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Claude Desktop is not installed.");
    EXPECT_FALSE(fs::exists(sb.root() / "taskkill.rec"));
    // The restart announces itself first, then logs the detection result.
    EXPECT_EQ(log_messages(sb), (std::vector<std::string>{"Restarting Claude Desktop to apply MCP changes",
                                                          "Claude Desktop not found (no Claude Desktop install signals)"}));
}

TEST(ClaudeRestart, KillsThenRelaunchesFirstCandidateWithoutWaiting) {
    LoggedSandbox sb;
    // taskkill finds nothing to stop (exit 128): the restart goes on.
    Sandbox::write_recorder(sb.bin() / "taskkill.exe", sb.root() / "taskkill.rec", "ERROR: not found", 128);
    auto exe = sb.local() / "Programs/Claude/Claude.exe";
    // It lets go of the inherited output, so only the restart itself could wait for its 5 s.
    Sandbox::write_scripted(exe, {{{"detach", true}},
                                  {{"append", test::path_text(sb.root() / "claude.rec")}, {"text", "{argc}\n"}},
                                  {{"sleep_ms", 5000}}});
    // A later candidate that writes "wrong" if started, proving only the first existing candidate
    // runs.
    Sandbox::write_scripted(sb.root() / "ProgramFiles/Claude/Claude.exe",
                            {{{"write", test::path_text(sb.root() / "wrong")}, {"text", ""}}});

    auto start = std::chrono::steady_clock::now();
    auto r = restart_claude_desktop(std::chrono::milliseconds(0));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r) << r.error();
    EXPECT_LT(took, std::chrono::seconds(3)) << "the relaunched program was waited for";

    // taskkill runs once, forcing all processes by image name.
    EXPECT_EQ(Sandbox::read_record(sb.root() / "taskkill.rec"),
              (std::vector<std::vector<std::string>>{{"/IM", "Claude.exe", "/F"}}));
    // The record is written after detaching, so it is polled for rather than read at once.
    ASSERT_TRUE(wait_for_file(sb.root() / "claude.rec", std::chrono::seconds(3)));
    EXPECT_EQ(Sandbox::read(sb.root() / "claude.rec"), "0\n");  // started with no arguments
    EXPECT_FALSE(fs::exists(sb.root() / "wrong"));
    auto lines = log_messages(sb);
    // The three lines are the announcement, the detection, and the launch via the executable.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Restarting Claude Desktop via executable " + brimor::test::exact_path_text(exe));
}

TEST(ClaudeRestart, StartFailures) {
    {
        // No taskkill at all: nothing is stopped or started.
        LoggedSandbox sb;
        // With no taskkill program, the error is the system's not-found text, and the candidate is
        // never launched.
        auto exe = sb.local() / "Claude/Claude.exe";
        Sandbox::write_scripted(exe, {{{"write", test::path_text(sb.root() / "started")}, {"text", ""}}});
        auto r = restart_claude_desktop(std::chrono::milliseconds(0));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), test::os_text::not_found());
        // This gives a wrongly launched program time to write "started" before the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(fs::exists(sb.root() / "started"));
    }
    {
        // The chosen candidate cannot be started.
        LoggedSandbox sb;
        Sandbox::write_recorder(sb.bin() / "taskkill.exe", sb.root() / "taskkill.rec");
        // Non-program content with no execute permission makes the launch fail with a system
        // error.
        Sandbox::write(sb.local() / "Claude/Claude.exe", "not a program");
        fs::permissions(sb.local() / "Claude/Claude.exe", fs::perms::owner_read | fs::perms::owner_write);
        auto r = restart_claude_desktop(std::chrono::milliseconds(0));
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
        // taskkill still ran once before the failed launch.
        EXPECT_EQ(Sandbox::read_record(sb.root() / "taskkill.rec").size(), 1u);
    }
}

TEST(ClaudeRestart, PackageFormGoesThroughPowerShell) {
    EXPECT_EQ(kMsixLaunchScript.size(), 175u);
    // PowerShell exiting 1 maps to the manual-reopen message; missing PowerShell yields the
    // system's not-found text.
    struct Case {
        bool have_powershell;
        int exit_code;
        std::optional<std::string> error;
    } cases[] = {
        {true, 0, std::nullopt},
        {true, 1, "Could not launch Claude Desktop automatically. Quit and reopen Claude from the Start menu."},
        {false, 0, brimor::test::os_text::not_found()},
    };
    for (auto& c : cases) {
        LoggedSandbox sb;
        // A package directory sends the restart through the PowerShell path instead of an
        // executable.
        fs::create_directories(sb.local() / "Packages/Claude_pzif3ybsm0a2");
        Sandbox::write_recorder(sb.bin() / "taskkill.exe", sb.root() / "taskkill.rec");
        if (c.have_powershell)
            Sandbox::write_recorder(sb.bin() / "powershell.exe", sb.root() / "ps.rec", "", c.exit_code);
        auto r = restart_claude_desktop(std::chrono::milliseconds(0));
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r) << r.error();
        }
        // In every case, including the failures, taskkill runs exactly once first.
        EXPECT_EQ(Sandbox::read_record(sb.root() / "taskkill.rec").size(), 1u);
        if (c.have_powershell) {
            // The script reaches PowerShell as one argument, byte for byte.
            EXPECT_EQ(Sandbox::read_record(sb.root() / "ps.rec"),
                      (std::vector<std::vector<std::string>>{{"-NoProfile", "-Command",
                                                              "$app = Get-StartApps | Where-Object { $_.Name -eq 'Claude' } | "
                                                              "Select-Object -First 1; if (-not $app) { exit 1 }; Start-Process "
                                                              "\"explorer.exe\" \"shell:AppsFolder\\$($app.AppId)\""}}));
        }
        auto lines = log_messages(sb);
        ASSERT_EQ(lines.size(), 3u);
        // The third line names the package route whatever PowerShell returned.
        EXPECT_EQ(lines[2], "Restarting Claude Desktop via MSIX app registration");
    }
}
