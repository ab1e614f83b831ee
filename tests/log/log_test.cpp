/*
 * Tests the logging module: bearer-token redaction, how lines reach the log file and the stored
 * app handle, and reading the log back whole or from a byte offset. The sandbox's start_log sets
 * the log path. Before that, lines are lost and both readers report "Log file is unavailable."
 * Once a handle is stored, each line is also sent to it as a "log-line" event. The last test
 * checks that the JSON reply for a multi-megabyte log is byte-for-byte what the JSON library
 * writes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/log_commands.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::FakeApp;
using brimor::test::Sandbox;

TEST(Log, Redaction) {
    // The cases fix the rules. The keyword matches in any case, even inside a word, and is
    // rewritten as "Bearer". A comma or whitespace ends the token, and runs of spaces collapse. A
    // trailing space with no token is still redacted. A colon right after the keyword stops the
    // match.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Authorization: Bearer abc.DEF-123", "Authorization: Bearer [REDACTED]"},
        {"BEARER tok1==, bearer  t/k+2", "Bearer [REDACTED], Bearer [REDACTED]"},
        {"bearer word and more", "Bearer [REDACTED] and more"},
        {"Bearer: x", "Bearer: x"},
        {"ends with bearer ", "ends with Bearer [REDACTED]"},
        {"nobearer x", "noBearer [REDACTED]"},
        {"plain", "plain"},
    };
    // Streaming the input names the failing case.
    for (auto& c : cases) EXPECT_EQ(redact_bearer(c.in), c.out) << c.in;
}

TEST(Log, NothingBeforeThePathIsSet) {
    Sandbox sb;
    auto app = std::make_shared<FakeApp>();
    store_app_handle(app);
    // The handle is already stored, but with no path set the line reaches neither the file nor the
    // app.
    log_info("lost");
    EXPECT_TRUE(app->events.empty());
    EXPECT_EQ(get_logs().error(), "Log file is unavailable.");
    EXPECT_EQ(get_log_tail(0).error(), "Log file is unavailable.");
}

TEST(Log, LinesGoToFileAndEventsOnceHandleStored) {
    Sandbox sb;
    sb.start_log();
    auto path = sb.log_path();
    ASSERT_EQ(log_file_path().value(), path);
    // A freshly started log reads back as empty content at offset 0.
    auto empty = get_logs().value();
    EXPECT_EQ(empty.content, "");
    EXPECT_EQ(empty.offset, 0u);
    // The folder's part is appended as written: on Windows "...\ZelvaneBrimor/logs\brimor.log".
    const std::string sep(1, os::kNativePathSeparator);
    EXPECT_EQ(empty.path, brimor::test::exact_path_text(sb.local()) + sep + "ZelvaneBrimor/logs" + sep + "brimor.log");
    // Logged before any handle exists, so this line reaches only the file; that is why exactly one
    // event is expected below.
    log_info("before handle");
    auto app = std::make_shared<FakeApp>();
    store_app_handle(app);
    store_app_handle(std::make_shared<FakeApp>());  // a second store is ignored
    // An empty message still makes a full line, prefix and newline included, as the regex's
    // "[WARN] " followed by a newline requires.
    log_warn("");
    auto text = Sandbox::read(path);
    // regex_match must cover the whole file, so exactly these two timestamped lines may be
    // present, in this order.
    std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[INFO\] before handle\n\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[WARN\] \n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    ASSERT_EQ(app->events.size(), 1u);
    EXPECT_EQ(app->events[0].first, "log-line");
    // The event payload is the second file line without its newline, taken as everything after the
    // first '\n'.
    EXPECT_EQ(app->events[0].second.get<std::string>() + "\n", text.substr(text.find('\n') + 1));
}

TEST(Log, TailOffsets) {
    Sandbox sb;
    sb.start_log();
    auto path = *log_file_path();
    // Eight bytes: "abc" at 0–2, a two-byte UTF-8 character at 3–4, then "xyz" at 5–7.
    Sandbox::write(path, "abc\xC3\xA9xyz");
    auto size = std::filesystem::file_size(path);
    EXPECT_EQ(get_log_tail(0)->content, "abc\xC3\xA9xyz");
    auto at_end = get_log_tail(size).value();
    EXPECT_EQ(at_end.content, "");
    EXPECT_EQ(at_end.offset, size);
    // An offset past the end is clamped to the size, not treated as an error.
    auto beyond = get_log_tail(size + 100).value();
    EXPECT_EQ(beyond.content, "");
    EXPECT_EQ(beyond.offset, size);
    // Offset 4 starts on the second byte of the two-byte character, so the tail fails UTF-8
    // validation.
    EXPECT_EQ(get_log_tail(4).error(), "stream did not contain valid UTF-8");
    Sandbox::write(path, "\xff");
    EXPECT_EQ(get_logs().error(), "stream did not contain valid UTF-8");
}

TEST(Log, LargeLogReplyIsTheLibrarysText) {
    // A long string's room is made before it goes in (by the dispatcher, in a buffer advised for
    // large pages): the reply's bytes must stay what the library writes.
    Sandbox sb;
    sb.start_log();
    auto path = *log_file_path();
    std::string log;
    // About 9 MiB (9 << 20 bytes) of lines with quotes, backslashes, tabs and two-, three- and
    // four-byte UTF-8 sequences, all of which the JSON writer must handle.
    for (int i = 0; log.size() < (9u << 20); ++i)
        log += "[2026-12-16 05:35:0" + std::to_string(i % 10) + "] WARN \"quoted\" \\ tab\there \xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x93\x9A\n";
    Sandbox::write(path, log);
    auto tail = get_logs().value();
    ASSERT_EQ(tail.content, log);
    json::OJson expected = json::OJson::object();
    expected["content"] = log;
    expected["offset"] = tail.offset;
    expected["path"] = tail.path;
    auto reply = json::dump_compact(log_tail_json(std::move(tail))).value();
    // Compared with == so that a failure prints two sizes rather than two 9 MiB strings.
    EXPECT_TRUE(reply == expected.dump()) << reply.size() << " against " << expected.dump().size();
}
