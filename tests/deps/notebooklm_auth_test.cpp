/*
 * Tests for the nlm helpers: combining and logging process output, the login check, the login flow
 * with its retry using a cleared profile, and the profile delete used for disconnecting.
 * NlmSandbox writes a scripted nlm.exe into the local data bin. That program records each run's
 * arguments and answers according to a map from the joined argument line to a Reply; any other
 * argument line exits 99. Each test compares what the call returns, which argument lines nlm
 * received, in what order, and the log text.
 */
#include <gtest/gtest.h>

#include <map>

#include "auth_sandbox.hpp"
#include "deps/notebooklm_auth.hpp"

using namespace brimor;
using brimor::test::AuthSandbox;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {

// One canned answer from nlm: the stdout text, the stderr text and the exit code.
struct Reply {
    std::string out, err;
    int code = 0;
};


// nlm.exe in the local data folder's bin, answering per argument list and recording each run.
class NlmSandbox : public AuthSandbox {
public:
    fs::path exe() const { return local_data() / "bin/nlm.exe"; }
    fs::path record() const { return root() / "nlm.rec"; }
    // The record step comes first so every run is logged, even one that matches no reply. Tests
    // call install again to change nlm's replies between calls.
    void install(const std::map<std::string, Reply>& replies) const {
        nlohmann::json steps = {{{"record", brimor::test::path_text(record())}}};
        for (auto& [args, r] : replies)
            steps.push_back({{"when", {{"args", args}}},
                             {"then", {{{"stdout", r.out}}, {{"stderr", r.err}}, {{"exit", r.code}}}}});
        // The fallback for an argument line that has no reply, so an unexpected call still exits
        // with a distinct code.
        steps.push_back({{"exit", 99}});
        write_scripted(exe(), steps);
    }
    // Joins each recorded argument list with single spaces, e.g. {"login", "--check"} becomes
    // "login --check", so runs compare directly against the constants below.
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        for (auto& r : read_record(record())) {
            std::string joined;
            for (auto& a : r) joined += (joined.empty() ? "" : " ") + a;
            out.push_back(joined);
        }
        return out;
    }
};

// The exact argument lines the code under test is expected to pass to nlm.
const char* kCheck = "login --check";
const char* kForce = "login --force";
const char* kClear = "login --force --clear";
const char* kDelete = "login profile delete default --confirm";

// The exit code is fixed at 0 because these tests look only at the text.
os::ProcessOutput output(std::string out, std::string err) { return {0, std::move(out), std::move(err)}; }

}  // namespace

// The cases show stdout and stderr joined with no separator and the whole result then trimmed at
// both ends, e.g. "  abc\n" + "\n def \n" gives "  abc\n\n def \n", which trims to "abc\n\n def".
// The rows with escaped bytes check that this also holds for bytes outside ASCII.
TEST(NlmOutput, CombineOutputText) {
    struct Case {
        std::string out, err, combined;
    } cases[] = {
        {"abc", "def", "abcdef"},
        {"abc\n", "def", "abc\ndef"},
        {"  abc\n", "\n def \n", "abc\n\n def"},
        {" \n", "def\n", "def"},
        {"abc\n", "\t", "abc"},
        {"", "", ""},
        {"\xff", "", "\xef\xbf\xbd"},
        {"\xc2\xa0" "abc" "\xe3\x80\x80", "\xe2\x80\xa8", "abc"},
    };
    for (auto& c : cases) EXPECT_EQ(combine_output_text(output(c.out, c.err)), c.combined) << c.out << "|" << c.err;
}

// Non-empty output is logged untouched plus a line end ("  hi\n" logs as "  hi\n\n"). Stderr
// holding only a newline produces no stderr line at all.
TEST(NlmOutput, LoginOutputLogLines) {
    AuthSandbox sb;
    log_nlm_login_output(output("  hi\n", "\n"));
    log_nlm_login_output(output("", "oops"));
    auto log = sb.log();
    EXPECT_NE(log.find("[INFO] nlm login stdout:   hi\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] nlm login stderr: oops\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("stderr: \n"), std::string::npos);
}

TEST(NlmCheck, AnswersFromExitCodeAndOutput) {
    NlmSandbox sb;
    // Before any nlm exists the check fails outright rather than reporting not connected.
    EXPECT_EQ(check_notebooklm_login().error(), "NotebookLM CLI (nlm) is not installed.");
    sb.install({{kCheck, {"Authenticated as a@b.c\n", "", 0}}});
    auto ok = check_notebooklm_login().value();
    EXPECT_TRUE(ok.connected);
    EXPECT_EQ(ok.message, "Authenticated as a@b.c");
    // A non-zero exit means not connected, with an empty message. The empty log shows the check
    // never logs.
    sb.install({{kCheck, {"", "", 1}}});
    auto no = check_notebooklm_login().value();
    EXPECT_FALSE(no.connected);
    EXPECT_EQ(no.message, "");
    EXPECT_EQ(sb.log(), "");
}

TEST(NlmCheck, FoundOnPathAndStartFailure) {
    NlmSandbox sb;
    // With no copy in the local data bin, nlm is found in the bin folder instead.
    Sandbox::write_scripted(sb.bin() / "nlm.exe", {{{"exit", 0}}});
    EXPECT_TRUE(check_notebooklm_login().value().connected);
    fs::remove(sb.bin() / "nlm.exe");
    Sandbox::write(sb.bin() / "nlm.exe", "not a program");
    // A file that cannot be started yields the start error prefixed with "Failed to run nlm: ".
    EXPECT_EQ(check_notebooklm_login().error(), "Failed to run nlm: " + brimor::test::os_text::not_a_program());
}

// The rows trace the flow. A passing check ends it. Otherwise "login --force" runs, and success
// returns the trimmed combined output, or a fixed text when that is blank. A failure whose text
// contains "expired", "re-authenticate" or "authentication error", in any case and in either
// stream, retries once with --clear. Any other failure returns "NotebookLM login failed. " plus
// the output, even when the output is empty.
TEST(NlmLogin, Flows) {
    struct Case {
        const char* name;
        std::map<std::string, Reply> replies;
        std::vector<std::string> runs;
        std::expected<std::string, std::string> answer;
        bool retry_logged = false;
    } cases[] = {
        {"already valid", {{kCheck, {"ok", "", 0}}}, {kCheck}, "NotebookLM login already valid."},
        {"one line", {{kCheck, {"", "", 1}}, {kForce, {"Logged in as a@b.c\n", "", 0}}}, {kCheck, kForce},
         "Logged in as a@b.c"},
        {"silent success", {{kCheck, {"", "", 1}}, {kForce, {" \n", "", 0}}}, {kCheck, kForce},
         "NotebookLM login completed."},
        {"silent failure", {{kCheck, {"", "", 1}}, {kForce, {"", "", 1}}}, {kCheck, kForce},
         std::unexpected("NotebookLM login failed. ")},
        {"plain failure", {{kCheck, {"", "", 1}}, {kForce, {"Chrome not found\n", "", 3}}}, {kCheck, kForce},
         std::unexpected("NotebookLM login failed. Chrome not found")},
        {"expired then fails",
         {{kCheck, {"", "", 1}}, {kForce, {"", "Authentication Expired\n", 1}}, {kClear, {"still", " bad\n", 1}}},
         {kCheck, kForce, kClear},
         std::unexpected("NotebookLM login failed. still bad"),
         true},
        {"re-authenticate then succeeds",
         {{kCheck, {"", "", 1}}, {kForce, {"Please RE-AUTHENTICATE", "", 1}}, {kClear, {"", "", 0}}},
         {kCheck, kForce, kClear},
         "NotebookLM login completed.",
         true},
        {"authentication error then one line",
         {{kCheck, {"", "", 1}}, {kForce, {"x", "authentication error", 2}}, {kClear, {"", "Done.\n", 0}}},
         {kCheck, kForce, kClear},
         "Done.",
         true},
    };
    for (auto& c : cases) {
        NlmSandbox sb;
        sb.install(c.replies);
        auto r = run_notebooklm_login_flow();
        EXPECT_EQ(r, c.answer) << c.name;
        EXPECT_EQ(sb.runs(), c.runs) << c.name;
        auto log = sb.log();
        // This comparison passes only if the first appearance of the start text is the bare line,
        // so the plain start line must come before the "(nlm login --force)" variant.
        EXPECT_EQ(log.find("[INFO] Starting NotebookLM login flow\n"), log.find("[INFO] Starting NotebookLM login flow"))
            << c.name;
        EXPECT_EQ(log.find("[INFO] Retrying NotebookLM login with cleared Chrome profile (nlm login --force --clear)\n") !=
                      std::string::npos,
                  c.retry_logged)
            << c.name;
        // The variant naming --force is logged only when the flow got past the check.
        if (c.runs.size() > 1) {
            EXPECT_NE(log.find("[INFO] Starting NotebookLM login flow (nlm login --force)\n"), std::string::npos) << c.name;
        }
    }
}

TEST(NlmLogin, LogsEachRunsOutput) {
    NlmSandbox sb;
    sb.install({{kCheck, {"not logged in", "", 1}},
                {kForce, {"", "Authentication expired\n", 1}},
                {kClear, {"Opening Chrome\n", "", 0}}});
    EXPECT_EQ(run_notebooklm_login_flow().value(), "Opening Chrome");
    auto log = sb.log();
    // The check's own output is never logged, only the output of the login runs.
    EXPECT_EQ(log.find("not logged in"), std::string::npos);  // the check logs nothing
    EXPECT_LT(log.find("[INFO] nlm login stderr: Authentication expired\n"), log.find("[INFO] Retrying"));
    EXPECT_LT(log.find("[INFO] Retrying"), log.find("[INFO] nlm login stdout: Opening Chrome\n"));
}

// POSIX: no execute bit; Windows starts a file by its name, so the content is what fails.
void make_unstartable(const fs::path& exe) {
#ifdef _WIN32
    Sandbox::write(exe, "not a program");
#else
    fs::permissions(exe, fs::perms::owner_read);
#endif
}

// After install the executable exists, so the "not installed" branch is passed over; the answer
// then comes from actually trying to run it.
TEST(NlmLogin, MissingAndUnstartable) {
    NlmSandbox sb;
    EXPECT_EQ(run_notebooklm_login_flow().error(),
              "NotebookLM CLI (nlm) is not installed. Install NotebookLM MCP from companion setup first.");
    // With no replies, nlm would exit 99 on any call; only its being unstartable matters here.
    sb.install({});
    make_unstartable(sb.exe());
    // The failed check is skipped; the login run's own start failure is the answer.
    EXPECT_EQ(run_notebooklm_login_flow().error(), "Failed to run nlm: " + brimor::test::os_text::not_a_program());
}

// Deleting the profile always reports success once nlm has run. Success logs INFO, "not found" in
// either stream and in any case stays silent, and any other failure logs WARN with the combined
// output, even when that output is empty.
TEST(NlmDisconnect, NeverReportsAFailedDelete) {
    struct Case {
        Reply reply;
        std::string log_line;  // empty: nothing is logged
    } cases[] = {
        {{"Deleted", "", 0}, "[INFO] Deleted NotebookLM default profile\n"},
        {{"", "Profile 'default' Not Found\n", 1}, ""},
        {{"NOT FOUND", "", 4}, ""},
        {{"disk", " full\n", 1}, "[WARN] NotebookLM profile delete failed: disk full\n"},
        {{"", "", 1}, "[WARN] NotebookLM profile delete failed: \n"},
    };
    for (auto& c : cases) {
        NlmSandbox sb;
        sb.install({{kDelete, c.reply}});
        EXPECT_TRUE(disconnect_notebooklm_profile()) << c.reply.out;
        EXPECT_EQ(sb.runs(), std::vector<std::string>{kDelete});
        auto log = sb.log();
        if (c.log_line.empty()) EXPECT_EQ(log, "");
        else EXPECT_EQ(log.substr(log.find("] [") + 2), c.log_line);
    }
}

TEST(NlmDisconnect, MissingAndUnstartable) {
    NlmSandbox sb;
    // A missing nlm counts as nothing to disconnect: success, with no log.
    EXPECT_TRUE(disconnect_notebooklm_profile());
    EXPECT_EQ(sb.log(), "");
    sb.install({});
    make_unstartable(sb.exe());
    // Unlike a failed delete, failing to start nlm is returned as an error.
    EXPECT_EQ(disconnect_notebooklm_profile().error(), "Failed to run nlm: " + brimor::test::os_text::not_a_program());
}
