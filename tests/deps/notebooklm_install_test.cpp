/*
 * Tests install_notebooklm_mcp_cli and the helpers it uses to place Python: python_install_roots,
 * python_root_layout, find_downloaded_python, the junction-failure checks and
 * find_system_python312. A scripted uv.exe, either in the bin folder or downloaded as a zip,
 * records each run's arguments and seven uv variables, then behaves as the matching UvRun says;
 * read_runs turns the record back into arguments and an environment map. The install tries the
 * Python roots in order, retrying after junction failures. It can switch to a Python that an
 * earlier run downloaded, or to a system Python 3.12. The final error gains kHint only when the
 * last failure carries a strong marker.
 */
#include <gtest/gtest.h>

#include <map>

#include "deps/notebooklm_install.hpp"
#include "deps_env.hpp"
#include "support/fake_app.hpp"
#include "support/http_server.hpp"

namespace brimor {
namespace {

using namespace std::chrono_literals;
using test::DepsEnv;
using test::HttpServer;
using test::ZipBuilder;
namespace fs = std::filesystem;

// The request path used to download uv; tests route it to serve an archive, and otherwise it
// answers 404.
constexpr const char* kUvZip = "/astral-sh/uv/releases/latest/download/uv-x86_64-pc-windows-msvc.zip";
// Expected exactly as the tail of an install error whose last uv failure carries a strong junction
// marker.
constexpr const char* kHint =
    "\n\nWindows blocked Python junction creation (error 448). This happens when AppData is redirected to OneDrive "
    "or a network drive. Brimor retries under other local folders and can use a downloaded Python directly. Delete "
    "partial installs under %LOCALAPPDATA%\\ai.tolvenka.brimor\\uv\\, %TEMP%\\ZelvaneBrimor\\uv\\, and "
    "%ProgramData%\\ZelvaneBrimor\\uv\\, then click Install / repair again.";

using nlohmann::json;
using test::path_text;

// What the uv stand-in does on its n-th run.
struct UvRun {
    std::string err;
    // Defaults to failure, so a run succeeds only when a test sets the code to 0.
    int code = 1;
    bool install_bin = false;     // creates notebooklm-mcp.exe in UV_TOOL_BIN_DIR
    std::string downloaded_python;  // creates this folder with python.exe in UV_PYTHON_INSTALL_DIR
};

// Each run appends its arguments and the uv variables to the record, then acts as told.
json uv_steps(const fs::path& record, const std::vector<UvRun>& runs) {
    json steps = {{{"record", path_text(record)},
                   {"prefix", "arg="},
                   {"env", {"XDG_DATA_HOME", "UV_PYTHON_INSTALL_DIR", "UV_CACHE_DIR", "UV_PYTHON_CACHE_DIR", "UV_TOOL_DIR",
                            "UV_TOOL_BIN_DIR", "UV_LINK_MODE"}}},
                  {{"stdout", "uv out {run}"}}};
    // Run i + 1 gets the i-th UvRun: files are written first, then stderr, then the exit code. Any
    // run beyond the list falls through to exit 99.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& u = runs[i];
        json then = json::array();
        if (!u.downloaded_python.empty())
            then.push_back({{"write", "{env:UV_PYTHON_INSTALL_DIR}/" + u.downloaded_python + "/python.exe"}, {"text", ""}});
        if (u.install_bin) then.push_back({{"write", "{env:UV_TOOL_BIN_DIR}/notebooklm-mcp.exe"}, {"text", ""}});
        then.push_back({{"stderr", u.err}});
        then.push_back({{"exit", u.code}});
        steps.push_back({{"when", {{"run", static_cast<int>(i + 1)}}}, {"then", then}});
    }
    steps.push_back({{"exit", 99}});
    return steps;
}

struct UvCall {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // The install command ends with the Python choice, so the last argument is either "3.12" or a
    // python.exe path.
    std::string python() const { return args.back(); }
};

// Splits at the first '=', so "UV_LINK_MODE=copy" gives env["UV_LINK_MODE"] = "copy" and any '='
// inside a path stays in the value. A line with no '=' is dropped.
std::vector<UvCall> read_runs(const fs::path& record) {
    std::vector<UvCall> out;
    for (auto& lines : DepsEnv::read_record(record)) {
        UvCall r;
        for (auto& l : lines) {
            if (l.starts_with("arg=")) r.args.push_back(l.substr(4));
            else if (auto eq = l.find('='); eq != std::string::npos) r.env[l.substr(0, eq)] = l.substr(eq + 1);
        }
        out.push_back(std::move(r));
    }
    return out;
}

struct Notebooklm : ::testing::Test {
    DepsEnv env;
    test::FakeApp app;
    HttpServer server;
    fs::path record = env.root() / "uv.record";

    // The three Python roots, in the order the install tries them.
    fs::path root1() const { return env.local_data() / "uv/python"; }
    fs::path root2() const { return env.tmp() / "ZelvaneBrimor/uv/python"; }
    fs::path root3() const { return env.root() / "ProgramData/ZelvaneBrimor/uv/python"; }

    void uv_on_path(const std::vector<UvRun>& runs) { DepsEnv::write_scripted(env.bin() / "uv.exe", uv_steps(record, runs)); }
    Status install() {
        // The uv endpoint is pointed at the server on every call, so a missing uv.exe is fetched
        // from the routes set here.
        app.endpoints_.uv = server.base_url();
        return install_notebooklm_mcp_cli(app, 5s);
    }
    std::vector<UvCall> runs() const { return read_runs(record); }
};

TEST_F(Notebooklm, FirstRootSuccessWithUvOnPath) {
    uv_on_path({{.err = "", .code = 0, .install_bin = true}});
    auto r = install();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(test::progress_of(app),
              std::vector<std::string>{"Downloading Python 3.12 and NotebookLM MCP CLI (this may take a minute)..."});
    EXPECT_TRUE(server.requests().empty());
    auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    // The first attempt passes the version "3.12" rather than a path.
    EXPECT_EQ(all[0].args, (std::vector<std::string>{"tool", "install", "notebooklm-mcp-cli", "--force", "--python", "3.12"}));
    // Data and cache are siblings of the Python root, matching python_root_layout, and tools
    // always go to local data with copy linking.
    EXPECT_EQ(all[0].env, (std::map<std::string, std::string>{
                              {"XDG_DATA_HOME", brimor::test::path_text((env.local_data() / "uv/data"))},
                              {"UV_PYTHON_INSTALL_DIR", brimor::test::path_text(root1())},
                              {"UV_CACHE_DIR", brimor::test::path_text((env.local_data() / "uv/cache"))},
                              {"UV_PYTHON_CACHE_DIR", brimor::test::path_text((env.local_data() / "uv/cache"))},
                              {"UV_TOOL_DIR", brimor::test::path_text(env.tools())},
                              {"UV_TOOL_BIN_DIR", brimor::test::path_text(env.local_bin())},
                              {"UV_LINK_MODE", "copy"},
                          }));
    auto log = env.log();
    EXPECT_NE(log.find("[INFO] Installing NotebookLM MCP with Python root " + brimor::test::path_text(root1()) + "\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO] uv tool install stdout: uv out 1\n"), std::string::npos) << log;
    // An empty stderr writes no stderr line to the log.
    EXPECT_EQ(log.find("uv tool install stderr"), std::string::npos);
}

TEST_F(Notebooklm, FailureWithoutMarkersEndsAtOnce) {
    for (std::string err : {"error: Failed to fetch: network unreachable\n", ""}) {
        fs::remove(record);
        uv_on_path({{.err = err}});
        // With no junction marker there is no retry. The error carries stderr exactly, trailing
        // newline included, and an empty stderr leaves just the prefix.
        EXPECT_EQ(install().error(), "Failed to install notebooklm-mcp-cli: " + err);
        EXPECT_EQ(runs().size(), 1u);
    }
    EXPECT_NE(env.log().find("[WARN] uv tool install stderr: error: Failed to fetch: network unreachable\n"),
              std::string::npos);
}

TEST_F(Notebooklm, JunctionFailureEverywhereWithoutAnyPython) {
    const std::string e448 = "error: failed to create directory junction: OS ERROR 448\n";
    uv_on_path({{.err = e448}, {.err = e448}, {.err = e448}});
    EXPECT_EQ(install().error(), "Failed to install notebooklm-mcp-cli: " + e448 + kHint);
    auto all = runs();
    // Each root is tried once, and each retry adds one progress line.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].env["UV_PYTHON_INSTALL_DIR"], brimor::test::path_text(root1()));
    EXPECT_EQ(all[1].env["UV_PYTHON_INSTALL_DIR"], brimor::test::path_text(root2()));
    EXPECT_EQ(all[2].env["UV_PYTHON_INSTALL_DIR"], brimor::test::path_text(root3()));
    // Cache paths move with the root; tool paths do not.
    EXPECT_EQ(all[2].env["UV_CACHE_DIR"], brimor::test::path_text((env.root() / "ProgramData/ZelvaneBrimor/uv/cache")));
    EXPECT_EQ(all[2].env["UV_TOOL_BIN_DIR"], brimor::test::path_text(env.local_bin()));  // tools stay in the local data folder
    EXPECT_EQ(test::progress_of(app),
              (std::vector<std::string>{"Downloading Python 3.12 and NotebookLM MCP CLI (this may take a minute)...",
                                        "Retrying Python install on another local folder...",
                                        "Retrying Python install on another local folder..."}));
}

// The earlier runs carry a strong marker, but only the last error decides the hint. The minor
// version link text still counts as a junction failure, since the install goes on to the third
// root.
TEST_F(Notebooklm, LastErrorWithOnlyTheMinorVersionLinkMarkerHasNoHint) {
    const std::string e448 = "untrusted mount point\n";
    const std::string link = "error: Failed to create Python minor version link\n";
    uv_on_path({{.err = e448}, {.err = e448}, {.err = link}});
    EXPECT_EQ(install().error(), "Failed to install notebooklm-mcp-cli: " + link);
    EXPECT_EQ(runs().size(), 3u);
}

TEST_F(Notebooklm, DownloadedPythonIsUsedDirectly) {
    uv_on_path({{.err = "os error 448", .downloaded_python = "cpython-3.12.10-windows-x86_64-none"},
                {.err = "", .code = 0, .install_bin = true}});
    // A non-matching folder and a link to a matching one are passed over.
    DepsEnv::write(root1() / "cpython-3.11.9-windows-x86_64-none/python.exe", "");
    auto r = install();
    ASSERT_TRUE(r) << r.error();
    auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].python(), brimor::test::path_text((root1() / "cpython-3.12.10-windows-x86_64-none/python.exe")));
    EXPECT_EQ(all[1].env["UV_PYTHON_INSTALL_DIR"], brimor::test::path_text(root1()));
    EXPECT_EQ(test::progress_of(app),
              (std::vector<std::string>{"Downloading Python 3.12 and NotebookLM MCP CLI (this may take a minute)...",
                                        "Using downloaded Python directly (skipping version junction)..."}));
}

TEST_F(Notebooklm, LinkedPythonFolderDoesNotCount) {
    // Skipped where symbolic links cannot be made.
    if (brimor::test::running_under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links";
    DepsEnv::write(env.root() / "elsewhere/python.exe", "");
    fs::create_directories(root1());
    fs::create_directory_symlink(env.root() / "elsewhere", root1() / "cpython-3.12.1-link");
    // A root holding only a linked folder yields nothing; a real folder with python.exe is found;
    // a missing root yields nothing rather than an error.
    EXPECT_FALSE(find_downloaded_python(root1()));
    DepsEnv::write(root1() / "cpython-3.12.1-real/python.exe", "");
    EXPECT_EQ(find_downloaded_python(root1()), root1() / "cpython-3.12.1-real/python.exe");
    EXPECT_FALSE(find_downloaded_python(env.root() / "missing"));
}

TEST_F(Notebooklm, SystemPythonIsTheLastResort) {
    const std::string e448 = "OS error 448";
    auto python = env.root() / "Python312/python.exe";
    DepsEnv::write(python, "");
    // The printed path has leading spaces and a CRLF, so the answer must be trimmed before it is
    // used.
    DepsEnv::write_scripted(env.bin() / "python.exe", {{{"stdout", "  " + path_text(python) + "\r\n"}}});
    uv_on_path({{.err = e448}, {.err = e448}, {.err = e448}, {.err = "", .code = 0, .install_bin = true}});
    auto r = install();
    ASSERT_TRUE(r) << r.error();
    auto all = runs();
    ASSERT_EQ(all.size(), 4u);
    // After all three roots fail, a fourth run uses the system Python path and root1's variables.
    EXPECT_EQ(all[3].python(), brimor::test::path_text(python));
    EXPECT_EQ(all[3].env["UV_PYTHON_INSTALL_DIR"], brimor::test::path_text(root1()));
    EXPECT_EQ(test::progress_of(app).back(), "Trying system Python 3.12...");
    EXPECT_NE(env.log().find("[INFO] Using system Python for NotebookLM install: " + brimor::test::path_text(python) + "\n"),
              std::string::npos);
}

TEST_F(Notebooklm, SystemPythonRunFailure) {
    DepsEnv::write(env.root() / "py/python.exe", "");
    DepsEnv::write_scripted(env.bin() / "py.exe", {{{"stdout", path_text(env.root() / "py/python.exe") + "\n"}}});
    const std::string e448 = "os error 448";
    uv_on_path({{.err = e448}, {.err = e448}, {.err = e448}, {.err = "untrusted mount point again"}});
    // py.exe supplies the system Python here. Its run fails with a strong marker, so the hint is
    // added.
    EXPECT_EQ(install().error(), std::string("Failed to install notebooklm-mcp-cli: untrusted mount point again") + kHint);
}

TEST_F(Notebooklm, SuccessWithoutTheServerExecutable) {
    uv_on_path({{.err = "", .code = 0}});
    // uv exiting 0 is not enough: the install also checks for notebooklm-mcp.exe and does not
    // retry when it is missing.
    EXPECT_EQ(install().error(), "Expected NotebookLM MCP binary at " + brimor::test::path_text((env.local_bin() / "notebooklm-mcp.exe")));
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(Notebooklm, UvThatCannotStart) {
    DepsEnv::write(env.bin() / "uv.exe", "not executable");
    // A uv that cannot start returns the system's text alone, without the install prefix.
    EXPECT_EQ(install().error(), test::os_text::not_a_program());
}

TEST_F(Notebooklm, UvIsDownloadedByItsLastComponent) {
    // The archive carries the stand-in program; its steps wait where it will be extracted.
    const std::string uv = DepsEnv::scripted_program_bytes();
    DepsEnv::write(DepsEnv::stand_in_steps_path(env.uv_dir() / "uv.exe"),
                   uv_steps(record, {{.err = "", .code = 0, .install_bin = true}}).dump());
    // "UV.EXE" is passed over, so names are compared case-sensitively. The backslash entry matches
    // by its last component, and the later "uv.exe" is ignored because the first match wins.
    server.route(kUvZip, HttpServer::Response{.body = ZipBuilder()
                                                          .add("uv-x86_64-pc-windows-msvc/UV.EXE", "decoy")
                                                          .add("uv-x86_64-pc-windows-msvc\\uv.exe", uv)
                                                          .add("uv.exe", "second match, not taken")
                                                          .bytes()});
    auto r = install();
    ASSERT_TRUE(r) << r.error();
    // The extracted file must be byte-for-byte the scripted program that was served.
    EXPECT_TRUE(DepsEnv::read(env.uv_dir() / "uv.exe") == uv);
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(test::progress_of(app)[0], "Installing uv package manager...");
    EXPECT_EQ(test::progress_of(app)[1], "uv installed.");
    EXPECT_NE(env.log().find("[INFO] Downloading uv from " + server.url(kUvZip) + "\n"), std::string::npos);
}

TEST_F(Notebooklm, UvDownloadFailures) {
    EXPECT_EQ(install().error(), "Failed to download uv: HTTP 404 Not Found");
    // Neither uvx.exe nor UV.EXE counts as uv.exe.
    server.route(kUvZip, HttpServer::Response{.body = ZipBuilder().add("bin/uvx.exe", "x").add("UV.EXE", "x").bytes()});
    EXPECT_EQ(install().error(), "Could not find uv.exe in downloaded archive.");
    server.route(kUvZip, HttpServer::Response{.body = "<html>not a zip</html>"});
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // A failed download leaves no uv.exe behind for a later run to pick up.
    EXPECT_FALSE(fs::exists(env.uv_dir() / "uv.exe"));
}

TEST(PythonRoots, OrderAndDeduplication) {
    DepsEnv env;
    auto local = env.local_data();
    EXPECT_EQ(python_install_roots(local),
              (std::vector<fs::path>{local / "uv/python", env.tmp() / "ZelvaneBrimor/uv/python",
                                     env.root() / "ProgramData/ZelvaneBrimor/uv/python"}));
    // With ProgramData set to the temp root, the third root becomes tmp/ZelvaneBrimor/uv/python,
    // the same as the second, so only two remain.
    env.set_env("ProgramData", brimor::test::path_text(env.tmp()));  // same as the temp root
    EXPECT_EQ(python_install_roots(local).size(), 2u);
    env.set_env("ProgramData", std::nullopt);
    // With ProgramData unset, the third root is left out.
    EXPECT_EQ(python_install_roots(local).size(), 2u);
}

TEST(PythonRoots, Layout) {
    // data and cache are siblings of the python folder under its parent.
    auto l = python_root_layout("/x/uv/python");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->data, "/x/uv/data");
    EXPECT_EQ(l->cache, "/x/uv/cache");
    // "/" and "" have no parent to build from, so both are rejected.
    EXPECT_EQ(python_root_layout("/").error(), "Invalid Python install directory.");
    EXPECT_EQ(python_root_layout("").error(), "Invalid Python install directory.");
}

TEST(JunctionHint, OnlyTheTwoStrongMarkersBringTheHint) {
    struct Case {
        const char* text;
        bool junction;
        bool hint;
    };
    // "untrusted mount point" and "os error 448" match in any case and bring the hint. The minor
    // version link text counts as a junction failure without a hint, and "os error 44" matches
    // nothing.
    const Case cases[] = {
        {"Untrusted Mount Point", true, true},
        {"caused by: OS ERROR 448", true, true},
        {"failed to create Python minor version link", true, false},
        {"os error 44", false, false},
        {"", false, false},
    };
    for (auto c : cases) {
        EXPECT_EQ(is_junction_failure(c.text), c.junction) << c.text;
        // The hint is all of kHint or nothing.
        EXPECT_EQ(junction_error_hint(c.text), c.hint ? kHint : "") << c.text;
    }
}

// py.exe is asked first, and its answer counts only if it exits 0 with a path to an existing file.
// Stderr noise does not matter. Otherwise python.exe is asked, and with neither present nothing is
// found.
TEST(SystemPython, QueriesInOrder) {
    struct Case {
        const char* label;
        json py;      // the stand-in's steps, or null for no py.exe
        json python;  // likewise
        bool want_py, want_python;
    };
    DepsEnv env;
    auto a = env.root() / "a/python.exe", b = env.root() / "b/python.exe";
    DepsEnv::write(a, "");
    DepsEnv::write(b, "");
    auto echo = [](const std::string& line) { return json{{{"stdout", line + "\n"}}}; };
    const json prints_b = echo(path_text(b));
    const Case cases[] = {
        {"py answers", {{{"stdout", path_text(a) + "\n"}}, {{"stderr", "noise\n"}}}, prints_b, true, false},
        {"py fails", {{{"stdout", path_text(a) + "\n"}}, {{"exit", 1}}}, prints_b, false, true},
        {"py names a missing file", echo(path_text(env.root() / "nowhere/python.exe")), prints_b, false, true},
        {"py prints blanks", echo("   "), prints_b, false, true},
        {"no py", nullptr, prints_b, false, true},
        {"nothing", nullptr, nullptr, false, false},
    };
    for (const auto& c : cases) {
        // Both programs are removed before each case so a previous case's scripts cannot answer.
        fs::remove(env.bin() / "py.exe");
        fs::remove(env.bin() / "python.exe");
        if (!c.py.is_null()) DepsEnv::write_scripted(env.bin() / "py.exe", c.py);
        if (!c.python.is_null()) DepsEnv::write_scripted(env.bin() / "python.exe", c.python);
        auto found = find_system_python312();
        std::optional<fs::path> want;
        if (c.want_py) want = a;
        if (c.want_python) want = b;
        EXPECT_EQ(found, want) << c.label;
    }
}

}  // namespace
}  // namespace brimor
