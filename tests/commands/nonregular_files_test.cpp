// Special files (a FIFO or a named pipe, a device) in the place of a file the commands read:
// each command answers at once, with the system's text where it can fail and with its answer for
// an unreadable file where it cannot, and the special file stays as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/identity.hpp"
#include "deps/deps_env.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "support/invoke.hpp"
#include "support/nonregular_files.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
namespace fs = std::filesystem;

struct Call {
    const char* command;
    const char* args;
    const char* answer;  // nullptr: refused with the system's text for a file that is not regular
};

struct Case {
    std::string file;
    std::vector<Call> calls;
};

const std::vector<Case> kCases = {
    {"settings",
     {{"get_selections", "{}", nullptr},
      {"save_selections", R"({"selections":{"companions":{"notion":true}}})", nullptr},
      {"save_companion_config", "{}", nullptr},
      {"remove_managed_entries", "{}", nullptr},
      {"verify_setup", "{}", nullptr}}},
    {"claude config",
     {{"save_companion_config", "{}", nullptr}, {"remove_managed_entries", "{}", nullptr}, {"verify_setup", "{}", ""}}},
    {"obsidian.json", {{"detect_obsidian_vaults", "{}", "[]"}}},
    {"log", {{"get_logs", "{}", nullptr}, {"get_log_tail", R"({"offset":0})", nullptr}, {"get_selections", "{}", ""}}},
};

// The application's data folder is its own (the settings' place can be moved alone).
struct AppAt : test::FakeApp {
    explicit AppAt(fs::path dir) : data(std::move(dir)) {}
    Result<fs::path> app_data_dir() const override { return data; }
    fs::path data;
};

// Where the program keeps `file`, as it composes the path.
fs::path place_of(const std::string& file, const fs::path& app_data) {
    const fs::path roaming = *os::known_folder_path(os::KnownFolder::RoamingAppData);
    if (file == "settings") return app_data / "brimor-settings.json";
    if (file == "claude config") return roaming / os::path_from_utf8("Claude/claude_desktop_config.json");
    if (file == "obsidian.json") return roaming / os::path_from_utf8("obsidian/obsidian.json");
    return *log_file_path();
}

// Runs the case's calls, each answering at once; `unchanged` says the special file is as it was.
// `refused_otherwise`: the commands refused with another text in this arrangement.
void expect_answers(const Case& c, const fs::path& app_data, const std::string& what,
                    const std::function<bool()>& unchanged,
                    const std::map<std::string, std::string>& refused_otherwise = {}) {
    for (auto& call : c.calls) {
        SCOPED_TRACE(what + " as " + c.file + ": " + call.command);
        auto r = test::invoke(call.command, json::Json::parse(call.args), std::make_shared<AppAt>(app_data), false,
                              std::chrono::seconds(20));
        ASSERT_TRUE(r.reply) << "no answer";
        if (!call.answer) {
            auto other = refused_otherwise.find(call.command);
            EXPECT_EQ(*r.reply ? "<answered: " + **r.reply + ">" : r.reply->error(),
                      other != refused_otherwise.end() ? other->second : os::not_a_regular_file_text());
        } else {
            ASSERT_TRUE(*r.reply) << r.reply->error();
            if (*call.answer) {
                EXPECT_EQ(**r.reply, call.answer);
            }
        }
        EXPECT_TRUE(unchanged());
    }
}

// Nothing was backed up or written beside Claude Desktop's configuration.
void expect_nothing_beside(const fs::path& config) {
    std::error_code ec;
    if (!fs::is_directory(config.parent_path(), ec)) return;
    for (auto& e : fs::directory_iterator(config.parent_path())) EXPECT_EQ(e.path().filename(), config.filename());
}

#ifndef _WIN32
TEST(SpecialFiles, CommandsAnswerAtOnceAndLeaveThemAsTheyWere) {
    for (bool fifo : {true, false}) {
        for (auto& c : kCases) {
            DepsEnv env;
            env.write_node(env.node_dir(), 1'000'001);
            const fs::path special = place_of(c.file, env.roaming_data());
            fs::remove(special);
            if (fifo) test::make_fifo(special);
            else if (!test::link_to_device(special, env.root() / "dev/null")) GTEST_SKIP() << "no device can be made here";
            test::FifoRelease release({special});
            expect_answers(c, env.roaming_data(), fifo ? "FIFO" : "device",
                           [&] { return fifo ? fs::is_fifo(special) : fs::is_character_file(special); });
            expect_nothing_beside(place_of("claude config", env.roaming_data()));
        }
    }
}
#else
// A named pipe: the file's folder is moved into the pipe namespace (the known folder, or the
// application's data folder for the settings), where the file's path names a pipe a server
// offers. A device: under Wine one made by the host in the file's place.
TEST(SpecialFiles, NamedPipesAndDevicesAreRefusedAtOnce) {
    for (bool pipe : {true, false}) {
        for (auto& c : kCases) {
            DepsEnv env;
            env.write_node(env.node_dir(), 1'000'001);
            fs::path app_data = env.roaming_data();
            if (pipe) {
                const fs::path folder = test::pipe_namespace_folder();
                if (c.file == "settings") {
                    app_data = folder / kAppIdentifier;
                } else if (c.file == "log") {
                    env.set_known_folder(os::KnownFolder::LocalAppData, folder);
                    reset_log_state_for_tests();
                    env.start_log();
                } else {
                    env.set_known_folder(os::KnownFolder::RoamingAppData, folder);
                }
            }
            const fs::path special = place_of(c.file, app_data);
            std::optional<test::PipeServer> server;
            if (pipe) {
                server.emplace(special);
                ASSERT_TRUE(server->serving()) << os::display(special);
            } else {
                fs::remove(special);
                if (!test::make_host_null_device(special)) GTEST_SKIP() << "no device can be made here";
            }
            // The settings' folder in the pipe namespace is no folder: a command that writes the
            // settings without reading them first is refused as the system refuses making it.
            std::map<std::string, std::string> refused_otherwise;
            if (pipe && c.file == "settings") refused_otherwise["save_selections"] = os::create_dir_all(app_data).error();
            expect_answers(
                c, app_data, pipe ? "named pipe" : "device",
                [&] {
                    return pipe ? !server->written() && test::file_type(special) == FILE_TYPE_PIPE
                                : test::file_type(special) == FILE_TYPE_CHAR;
                },
                refused_otherwise);
            if (!pipe) expect_nothing_beside(place_of("claude config", app_data));
        }
    }
}
#endif

}  // namespace
}  // namespace brimor
