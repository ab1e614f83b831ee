// open_external_url and open_logs_folder: what reaches the system's default handler.
#include <gtest/gtest.h>

#include <unistd.h>

#include "log/log.hpp"
#include "support/invoke.hpp"
#include "support/sandbox.hpp"

namespace brimor {
namespace {

using test::invoke;
using test::Sandbox;
namespace fs = std::filesystem;
using Runs = std::vector<std::vector<std::string>>;

// The handler is started and left running: wait for its record.
Runs opened(const Sandbox& sb, std::size_t count = 1) {
    for (int i = 0; i < 150 && Sandbox::read_record(sb.root() / "opened").size() < count; ++i) usleep(20000);
    return Sandbox::read_record(sb.root() / "opened");
}

// The stand-in handler is an xdg-open on PATH; Windows' shell handler (ShellExecuteExW) has no
// stand-in, and under Wine it would hand the address to the machine's own browser.
#ifndef _WIN32
TEST(OpenExternalUrl, PosixPassesTheTextUnchangedToXdgOpen) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "xdg-open", sb.root() / "opened");
    const std::string text = "https://example.org/a b?q=1&r=$(touch x); --help";
    auto r = invoke("open_external_url", {{"url", text}});
    ASSERT_TRUE(r.reply);
    EXPECT_EQ(*r.reply, Result<std::string>("null"));
    EXPECT_EQ(opened(sb), (Runs{{text}}));

    r = invoke("open_external_url", {{"href", text}});
    EXPECT_EQ(*r.reply, Result<std::string>(fail(
                            "invalid args `url` for command `open_external_url`: command open_external_url missing required key url")));
    r = invoke("open_external_url", {{"url", 5}});
    EXPECT_TRUE(r.reply->error().starts_with("invalid args `url` for command `open_external_url`: ")) << r.reply->error();

    fs::remove(sb.bin() / "xdg-open");
    sb.set_env("PATH", brimor::test::path_text(sb.bin()));
    EXPECT_EQ(invoke("open_external_url", {{"url", text}}).reply->error(), "No such file or directory (os error 2)");
}

// xdg-open reads a leading "-" as its option and a NUL would cut the text short: a target that
// starts with "-" reaches it as the same relative path behind "./", and a NUL is refused.
TEST(OpenExternalUrl, PosixNeverHandsTheOpenerAnOptionOrACutText) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "xdg-open", sb.root() / "opened");
    Runs expected;
    for (std::string text : {"--help", "-x", "-"}) {
        EXPECT_EQ(*invoke("open_external_url", {{"url", text}}).reply, Result<std::string>("null"));
        expected.push_back({"./" + text});
        EXPECT_EQ(opened(sb, expected.size()), expected) << text;
    }
    for (std::string text : {std::string("https://a\0--x", 13), std::string(1, '\0'), std::string("--help\0", 7)}) {
        auto r = invoke("open_external_url", {{"url", text}});
        ASSERT_FALSE(*r.reply);
        EXPECT_EQ(r.reply->error(), "nul byte found in provided data");
    }
    // Nothing was started for them: the next record is the next target's.
    EXPECT_EQ(*invoke("open_external_url", {{"url", "https://b"}}).reply, Result<std::string>("null"));
    expected.push_back({"https://b"});
    EXPECT_EQ(opened(sb, expected.size()), expected);
}

TEST(OpenLogsFolder, PosixOpensTheLogsFolderWithoutCreatingIt) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "xdg-open", sb.root() / "opened");
    EXPECT_EQ(invoke("open_logs_folder").reply->error(), "Logs folder is unavailable.");
    EXPECT_TRUE(Sandbox::read_record(sb.root() / "opened").empty());

    sb.start_log();
    fs::remove_all(sb.log_path().parent_path());  // deleted since start-up
    EXPECT_EQ(*invoke("open_logs_folder").reply, Result<std::string>("null"));
    EXPECT_EQ(opened(sb), (Runs{{brimor::test::exact_path_text(sb.log_path().parent_path())}}));
    EXPECT_FALSE(fs::exists(sb.log_path().parent_path()));
}
#endif

}  // namespace
}  // namespace brimor
