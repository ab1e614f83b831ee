// Foundry's data folder from its options files, and the bridge module install.
#include <gtest/gtest.h>

#include "foundry/bridge_module.hpp"
#include "foundry/test_fixtures.hpp"
#include "os/fs.hpp"

using namespace brimor;
using namespace brimor::test;
namespace fs = std::filesystem;

namespace {

// The options file Foundry may use at position i under the sandbox home; as
// FirstAcceptableCandidateWins shows, the finder tries a lower i first.
fs::path candidate(const Sandbox& sb, int i) { return sb.home() / kFoundryOptionsCandidates[i]; }

// An options file holding only dataPath, set to the folder's path_text; the JSON library escapes
// any backslashes.
std::string options_text(const fs::path& data) { return nlohmann::json{{"dataPath", brimor::test::path_text(data)}}.dump(); }

// The bridge module folder's text for a data folder written by options_text.
std::string module_dir_text(const fs::path& data) {
    // The data folder and the module name are joined with the native separator, while
    // "Data/modules" keeps its '/'; on Windows this gives <data>\Data/modules\foundry-mcp-bridge.
    const std::string sep(1, os::kNativePathSeparator);
    return brimor::test::path_text(data) + sep + "Data/modules" + sep + "foundry-mcp-bridge";
}

// A data folder that Foundry has opened once.
fs::path make_data_folder(const Sandbox& sb, const std::string& name, const char* marker = "Data") {
    // The marker subfolder (Data or Config) is what makes the finder accept the folder; a folder
    // with neither is skipped.
    auto d = sb.root() / name;
    fs::create_directories(d / marker);
    return d;
}

}  // namespace

TEST(FoundryData, OptionsAreReadStrictly) {
    // Other keys are ignored, and the escaped backslashes decode to single ones.
    EXPECT_EQ(foundry_options_from_text(R"({"dataPath":"D:\\Foundry","port":30000,"upnp":true})").value().dataPath, "D:\\Foundry");
    // An array holding one string is also read as the data path.
    EXPECT_EQ(foundry_options_from_text(R"(["/data"])").value().dataPath, "/data");
    // Refused: no dataPath, a null value, a repeated key, text after the object, bytes before the
    // object, an array of two and a non-string value.
    for (auto bad : {R"({"port":1})", R"({"dataPath":null})", R"({"dataPath":"/a","dataPath":"/b"})", R"({"dataPath":"/a"} x)",
                     "\xEF\xBB\xBF{\"dataPath\":\"/a\"}", R"(["/a","/b"])", R"({"dataPath":3})"})
        EXPECT_FALSE(foundry_options_from_text(bad)) << bad;
}

TEST(FoundryData, FirstAcceptableCandidateWins) {
    Sandbox sb;
    // No options file has been written yet, so nothing is found.
    EXPECT_FALSE(find_foundry_data_folder());
    auto bare = sb.root() / "bare";
    fs::create_directories(bare);
    auto second = make_data_folder(sb, "second");
    Sandbox::write(candidate(sb, 0), options_text(bare));  // neither Data nor Config
    Sandbox::write(candidate(sb, 1), options_text(second));
    // The second candidate wins because the first points at a folder with no marker.
    EXPECT_EQ(find_foundry_data_folder(), second);
    EXPECT_EQ(foundry_data_folder_text(), brimor::test::path_text(second));

    // Unreadable or malformed files are skipped on the way to the third candidate.
    auto third = make_data_folder(sb, "third", "Config");
    // Each text makes the first two candidates unusable; the third still counts although it
    // carries extra nested keys.
    const std::string skipped[] = {"\xEF\xBB\xBF" + options_text(second), R"({"other":1})", R"({"dataPath":null})",
                                   options_text(second) + " trailing"};
    for (auto& text : skipped) {
        Sandbox::write(candidate(sb, 0), text);
        Sandbox::write(candidate(sb, 1), text);
        // third has only a Config marker, which is enough.
        Sandbox::write(candidate(sb, 2), R"({"dataPath":")" + brimor::test::json_path(third) + R"(","extra":{"a":[1]}})");
        EXPECT_EQ(find_foundry_data_folder(), third) << text;
    }
    // The path is taken as written, not resolved.
    fs::create_directories(sb.root() / "x");
    // x exists so that x/../second reaches the real folder, yet the reported text keeps the x/..
    // part.
    Sandbox::write(candidate(sb, 0), options_text(sb.root() / "x/../second"));
    EXPECT_EQ(foundry_data_folder_text(), brimor::test::path_text((sb.root() / "x/../second")));
}

TEST(FoundryData, NoProfileFolderMeansNoDataFolder) {
    Sandbox sb;
    Sandbox::write(candidate(sb, 0), options_text(make_data_folder(sb, "d")));
    // With the known folders gone there is no home, so even a valid options file is not read, and
    // the module check fails as well.
    sb.drop_known_folders();
    EXPECT_FALSE(find_foundry_data_folder());
    EXPECT_FALSE(is_foundry_bridge_module_installed());
}

TEST(FoundryData, ModuleInstalledWhenModuleJsonExists) {
    Sandbox sb;
    EXPECT_FALSE(is_foundry_bridge_module_installed());
    auto data = make_data_folder(sb, "data");
    Sandbox::write(candidate(sb, 0), options_text(data));
    // A data folder alone is not enough: module.json must exist in the module folder, and the
    // content "{}" already counts.
    EXPECT_FALSE(is_foundry_bridge_module_installed());
    Sandbox::write(data / "Data/modules/foundry-mcp-bridge/module.json", "{}");
    EXPECT_TRUE(is_foundry_bridge_module_installed());
}

// Serves the release listing at kReleasePath; each asset pairs a file name with the server path it
// is downloaded from.
struct ModuleServer {
    HttpServer server;
    void release(const std::string& tag, const std::vector<AssetSpec>& assets) {
        server.route(kReleasePath, HttpServer::Response{.body = release_json(server, tag, assets)});
    }
};

TEST(FoundryModule, InstallReplacesTheModuleFolder) {
    Sandbox sb;
    sb.start_log();
    ModuleServer ms;
    // The release holds both the server zip and the module zip; as the request count shows, only
    // the module zip is fetched.
    ms.release("v2.0.1", {{"foundry-mcp-server-v2.0.1.zip", "/s.zip"}, {"foundry-vtt-mcp.zip", "/m.zip"}});
    ms.server.route("/m.zip", HttpServer::Response{.body = make_zip({{"module.json", "{\"id\":\"foundry-mcp-bridge\"}"},
                                                                     {"scripts/main.js", "x"}})});
    // Only Config: the module still goes under Data/modules.
    auto data = make_data_folder(sb, "data", "Config");
    Sandbox::write(candidate(sb, 0), options_text(data));
    auto module_dir = data / "Data/modules/foundry-mcp-bridge";
    // A file from an older install that must be gone afterwards, because the folder is replaced
    // rather than merged.
    Sandbox::write(module_dir / "stale.js", "old");
    // Shown as the data folder as written, then "Data/modules" as written, then the module's name.
    const std::string shown = module_dir_text(data);

    auto r = install_foundry_bridge_module(hosts_at(ms.server.base_url()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "Installed Foundry MCP Bridge v2.0.1. Enable it in Foundry Module Management, then load a world.");
    EXPECT_TRUE(fs::exists(module_dir / "module.json"));
    EXPECT_TRUE(fs::exists(module_dir / "scripts/main.js"));
    EXPECT_FALSE(fs::exists(module_dir / "stale.js"));
    EXPECT_TRUE(is_foundry_bridge_module_installed());
    auto requests = ms.server.requests();
    // One request for the release listing, then one for the zip.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/m.zip");
    EXPECT_EQ(requests[1].header("User-Agent").value_or(""), "Zelvane-Brimor/0.1");

    // Each line may appear anywhere in the log; their order is not checked.
    auto text = sb.log();
    for (auto line : {"[INFO] Installing Foundry MCP Bridge module\n",
                      "[INFO] Fetching latest Foundry MCP server release from GitHub\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("[INFO] Installing Foundry MCP Bridge module foundry-vtt-mcp.zip into " + shown + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("[INFO] Foundry MCP Bridge module v2.0.1 installed at " + shown + "\n"), std::string::npos);
}

TEST(FoundryModule, ChecksReleaseThenAssetThenDataFolder) {
    Sandbox sb;
    ModuleServer ms;
    // No asset of that exact name: the asset text, even without a data folder.
    ms.release("v1.0.0", {{"Foundry-VTT-MCP.zip", "/m.zip"}, {"foundry-vtt-mcp.zip.sig", "/m.zip"}});
    auto r = install_foundry_bridge_module(hosts_at(ms.server.base_url()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Foundry module zip asset not found in latest release.");

    // Asset present, no data folder: rejected after the release was read, nothing downloaded.
    ms.release("v1.0.0", {{"foundry-vtt-mcp.zip", "/m.zip"}});
    r = install_foundry_bridge_module(hosts_at(ms.server.base_url()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not find Foundry VTT data folder. Open Foundry once, then try again.");
    EXPECT_TRUE(ms.server.requests_to("/m.zip").empty());
    // Each install so far read the listing once.
    EXPECT_EQ(ms.server.requests_to(kReleasePath).size(), 2u);

    // The release fetch failing comes first of all.
    ms.server.route(kReleasePath, HttpServer::Response{.status = 404, .body = R"({"message":"Not Found"})"});
    r = install_foundry_bridge_module(hosts_at(ms.server.base_url()));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to parse Foundry release metadata: missing field `tag_name`")) << r.error();
}

TEST(FoundryModule, FailuresLeaveTheModuleNotInstalled) {
    Sandbox sb;
    ModuleServer ms;
    auto data = make_data_folder(sb, "data");
    Sandbox::write(candidate(sb, 0), options_text(data));
    auto module_dir = data / "Data/modules/foundry-mcp-bridge";
    Sandbox::write(module_dir / "module.json", "{}");

    // A zip whose files sit in a folder of their own.
    ms.release("1.5.0", {{"foundry-vtt-mcp.zip", "/m.zip"}});
    // module.json sits in a nested folder, so the top of the module folder has none and the
    // install fails.
    ms.server.route("/m.zip", HttpServer::Response{.body = make_zip({{"foundry-mcp-bridge/module.json", "{}"}})});
    auto r = install_foundry_bridge_module(hosts_at(ms.server.base_url()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Foundry module install failed: module.json missing in " + module_dir_text(data));
    // The module.json written before the install is gone as well.
    EXPECT_FALSE(is_foundry_bridge_module_installed());

    Sandbox::write(module_dir / "module.json", "{}");
    // /gone.zip has no route, so the server answers 404.
    ms.release("1.5.0", {{"foundry-vtt-mcp.zip", "/gone.zip"}});
    r = install_foundry_bridge_module(hosts_at(ms.server.base_url()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to download Foundry asset from " + ms.server.url("/gone.zip") + " (HTTP 404 Not Found).");
    EXPECT_FALSE(is_foundry_bridge_module_installed());
    // The module folder stays in place even though the check above finds no module.json.
    EXPECT_TRUE(fs::is_directory(module_dir));
}
