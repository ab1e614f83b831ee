// The Foundry commands through brimor-testhost, as the page reaches them.
#include <gtest/gtest.h>

#include "foundry/test_fixtures.hpp"
#include "os/fs.hpp"

using namespace brimor::test;
namespace fs = std::filesystem;

namespace {

// invoke runs one command through the test host. When a server is given, both GitHub bases point
// at it; with nullptr, no --base is passed.
HostRun invoke(const std::string& command, const HttpServer* server = nullptr) {
    std::vector<std::string> args;
    if (server) args = {"--base", "github-api=" + server->base_url(), "--base", "github=" + server->base_url()};
    args.insert(args.end(), {"invoke", command});
    return run_testhost(args);
}

// quoted JSON-encodes a string, so expected paths carry the same escaping as the host's output.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

fs::path settings_file(const Sandbox& sb) { return sb.roaming_data() / "brimor-settings.json"; }

}  // namespace

TEST(FoundryCommands, StatusOnAnEmptyMachineAndAfterFoundryRan) {
    Sandbox sb;
    EXPECT_EQ(invoke("check_foundry_installed").out, "false\n");
    EXPECT_EQ(invoke("check_foundry_module_installed").out, "false\n");
    // With no Foundry data found, the check answers false paired with null.
    auto empty = invoke("check_foundry_data_detected");
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "[false,null]\n");

    auto data = sb.root() / "Foundry Data";
    fs::create_directories(data / "Config");
    // An options.json under AppData/Local/FoundryVTT/Config with dataPath is where the data folder
    // is found. The check then answers true with that path.
    Sandbox::write(sb.home() / "AppData/Local/FoundryVTT/Config/options.json",
                   nlohmann::json{{"dataPath", brimor::test::path_text(data)}, {"port", 30000}}.dump());
    EXPECT_EQ(invoke("check_foundry_data_detected").out, "[true," + quoted(brimor::test::path_text(data)) + "]\n");
    EXPECT_EQ(invoke("check_foundry_module_installed").out, "false\n");
    // The module counts only once module.json exists under Data/modules/foundry-mcp-bridge in the
    // data folder.
    Sandbox::write(data / "Data/modules/foundry-mcp-bridge/module.json", "{}");
    EXPECT_EQ(invoke("check_foundry_module_installed").out, "true\n");

    // A server folder without its bundle does not count.
    auto server = sb.local_data() / "tools/foundry-mcp/dist";
    Sandbox::write(server / "index.js", "");
    EXPECT_EQ(invoke("check_foundry_installed").out, "false\n");
    Sandbox::write(server / "backend.bundle.cjs", "");
    EXPECT_EQ(invoke("check_foundry_installed").out, "true\n");
}

TEST(FoundryCommands, InstallServerSavesVersionAndCompanion) {
    Sandbox sb;
    HttpServer server;
    // The release names tag v3.1.0 with a server asset at /s.zip, whose zip holds both dist files
    // the installed check needs.
    server.route(kReleasePath, HttpServer::Response{.body = release_json(server, "v3.1.0", {{"foundry-mcp-server-v3.1.0.zip", "/s.zip"}})});
    server.route("/s.zip", HttpServer::Response{.body = make_zip({{"dist/index.js", "i"}, {"dist/backend.bundle.cjs", "b"}})});

    auto r = invoke("install_foundry_mcp", &server);
    ASSERT_EQ(r.code, 0) << r.err;
    // The known place's part "dist/index.js" is appended as written.
    const std::string index = exact_path_text(sb.local_data() / "tools" / "foundry-mcp") + brimor::os::kNativePathSeparator + "dist/index.js";
    // The answer is the index path and the version, with the tag's leading v dropped.
    EXPECT_EQ(r.out, "[" + quoted(index) + ",\"3.1.0\"]\n");
    EXPECT_EQ(invoke("check_foundry_installed").out, "true\n");

    // After install, the settings hold the foundry companion, the version and foundry-mcp in the
    // managed keys.
    auto sel = invoke("get_selections");
    ASSERT_EQ(sel.code, 0) << sel.err;
    auto s = nlohmann::json::parse(sel.out);
    EXPECT_EQ(s["companions"]["foundry"], true);
    EXPECT_EQ(s["foundry"]["version"], "3.1.0");
    auto keys = s["managed_server_keys"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "foundry-mcp"), keys.end());
}

TEST(FoundryCommands, InstallServerFailuresLeaveSettingsAlone) {
    Sandbox sb;
    HttpServer server;
    // The asset points at an unrouted path, so the download gets 404 and no settings file is
    // written.
    server.route(kReleasePath, HttpServer::Response{.body = release_json(server, "v3.1.0", {{"foundry-mcp-server-v3.1.0.zip", "/gone.zip"}})});
    auto r = invoke("install_foundry_mcp", &server);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Failed to download Foundry asset from " + server.url("/gone.zip") + " (HTTP 404 Not Found).\n");
    EXPECT_FALSE(fs::exists(settings_file(sb)));

    // An unreadable settings file rejects, but the server stays installed.
    server.route("/gone.zip", HttpServer::Response{.body = make_zip({{"dist/index.js", "i"}, {"dist/backend.bundle.cjs", "b"}})});
    Sandbox::write(settings_file(sb), "{not json");
    r = invoke("install_foundry_mcp", &server);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("Invalid brimor-settings.json: ")) << r.err;
    EXPECT_EQ(Sandbox::read(settings_file(sb)), "{not json");
    EXPECT_EQ(invoke("check_foundry_installed").out, "true\n");
}

TEST(FoundryCommands, InstallModuleRepliesTheMessage) {
    Sandbox sb;
    HttpServer server;
    server.route(kReleasePath, HttpServer::Response{.body = release_json(server, "v0.6.2", {{"foundry-vtt-mcp.zip", "/m.zip"}})});
    server.route("/m.zip", HttpServer::Response{.body = make_zip({{"module.json", "{}"}})});
    // Before any options.json exists, the data folder cannot be found and the command fails with
    // this hint.
    auto missing = invoke("install_foundry_module", &server);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "Could not find Foundry VTT data folder. Open Foundry once, then try again.\n");

    auto data = sb.root() / "fdata";
    fs::create_directories(data / "Data");
    // This options.json sits under Programs/FoundryVTT and holds the path inside a JSON array; the
    // data folder already has its Data subfolder.
    Sandbox::write(sb.home() / "AppData/Local/Programs/FoundryVTT/Config/options.json", "[" + quoted(brimor::test::path_text(data)) + "]");
    auto r = invoke("install_foundry_module", &server);
    ASSERT_EQ(r.code, 0) << r.err;
    // The message carries the release tag, and installing the module never creates a settings
    // file.
    EXPECT_EQ(r.out, "\"Installed Foundry MCP Bridge v0.6.2. Enable it in Foundry Module Management, then load a world.\"\n");
    EXPECT_EQ(invoke("check_foundry_module_installed").out, "true\n");
    EXPECT_FALSE(fs::exists(settings_file(sb)));
}
