// Obsidian's vault list as the vault picker is given it.
#include <gtest/gtest.h>

#include "commands/obsidian_commands.hpp"
#include "os/fs.hpp"
#include "support/sandbox.hpp"

namespace brimor {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

class Obsidian : public Sandbox {
public:
    fs::path list() const { return roaming() / "obsidian/obsidian.json"; }
    void write_list(const std::string& text) const { write(list(), text); }
};

std::vector<std::string> ids(const std::vector<ObsidianVault>& v) {
    std::vector<std::string> out;
    for (auto& x : v) out.push_back(x.id);
    return out;
}

TEST(DetectObsidianVaults, MalformedListsLookLikeNoObsidian) {
    Obsidian o;
    EXPECT_TRUE(detect_obsidian_vaults().empty());  // no file
    const char* bad[] = {
        "\xEF\xBB\xBF{\"vaults\":{\"a\":{\"path\":\"/x\"}}}",  // byte-order mark
        R"({"vaults":[{"path":"/x"}]})",
        R"({"vaults":{"a":{"path":"/x"}},})",
        R"([{"vaults":{}}])",
        R"({"other":{}})",
        "{\"vaults\":{\"a\":{\"path\":\"/x\xff\"}}}",  // not UTF-8
    };
    for (auto text : bad) {
        o.write_list(text);
        EXPECT_TRUE(detect_obsidian_vaults().empty()) << text;
    }
    fs::remove(o.list());
    fs::create_directories(o.list());  // a folder in the file's place
    EXPECT_TRUE(detect_obsidian_vaults().empty());
}

TEST(DetectObsidianVaults, NamesPathsAndOrder) {
    Obsidian o;
    // "~" becomes the profile folder; the rest stays as written.
    auto under_home = [&](const char* rest) { return test::exact_path_text(o.home()) + os::kNativePathSeparator + rest; };
    auto json_text = [](const std::string& t) { return nlohmann::json(t).dump(); };
#ifdef _WIN32
    const char* alpha_exists = "true";  // names differing in case only name one folder
#else
    const char* alpha_exists = "false";
#endif
    fs::create_directories(o.home() / "v/Alpha");
    o.write_list(R"({"vaults":{
        "a":{"path":"~/v/Zeta","ts":1},
        "b":{"path":"~/v/alpha","title":"Beta"},
        "c":{"path":"~/v/Alpha"}}, "frame":"ignored"})");
    EXPECT_EQ(obsidian_vaults_json(detect_obsidian_vaults()).dump(),
              R"([{"id":"c","path":)" + json_text(under_home("v/Alpha")) + R"(,"name":"Alpha","exists":true},)"
              R"({"id":"b","path":)" + json_text(under_home("v/alpha")) + R"(,"name":"Beta","exists":)" + alpha_exists + "},"
              R"({"id":"a","path":)" + json_text(under_home("v/Zeta")) + R"(,"name":"Zeta","exists":false}])");
    const auto h = brimor::test::path_text(o.home());

    // Each entry: the expected name and path (after the tilde rule).
    struct Case {
        const char* entry;
        std::string name;
        std::string path;
    } cases[] = {
        {R"({"path":"~/Notes","name":5})", "Notes", under_home("Notes")},
        {R"({"path":"~","name":"Home"})", "Home", h},
        {R"({"path":"/"})", "Vault", "/"},
        {R"({"path":""})", "Vault", ""},
        {R"({"path":"/x/Trail/"})", "Trail", "/x/Trail/"},
        {R"({"path":"/x/up/.."})", "Vault", "/x/up/.."},
        {R"({"path":"/x/Last","name":null,"title":"Title"})", "Last", "/x/Last"},  // title only without name
        {R"({"path":"/x/Last","title":"Title"})", "Title", "/x/Last"},
        {R"({"path":"/x/Last","name":""})", "", "/x/Last"},
        {R"({"path":"~user/x"})", "x", "~user/x"},
    };
    for (const auto& c : cases) {
        o.write_list(std::string(R"({"vaults":{"id":)") + c.entry + "}}");
        auto v = detect_obsidian_vaults();
        ASSERT_EQ(v.size(), 1u) << c.entry;
        EXPECT_EQ(v[0].name, c.name) << c.entry;
        EXPECT_EQ(v[0].path, c.path) << c.entry;
    }
    EXPECT_FALSE(detect_obsidian_vaults()[0].exists);
    o.write_list(R"({"vaults":{"a":{"path":""}}})");
    EXPECT_FALSE(detect_obsidian_vaults()[0].exists);

    // Entries without a text path are left out; the rest stay.
    o.write_list(R"({"vaults":{"a":{"path":5},"b":"x","c":{"name":"n"},"d":{"path":"/d"}}})");
    EXPECT_EQ(ids(detect_obsidian_vaults()), std::vector<std::string>{"d"});
}

TEST(DetectObsidianVaults, SortedByFullLowercaseBytesThenIds) {
    Obsidian o;
    struct Case {
        const char* vaults;
        std::vector<std::string> order;
    } cases[] = {
        // Equal lowercase names keep the byte order of their ids.
        {R"({"b":{"path":"/1","name":"notes"},"a":{"path":"/2","name":"NOTES"},"c":{"path":"/3","name":"Notes"}})",
         {"a", "b", "c"}},
        // The empty name first; then bytes: ASCII before the accented letters.
        {R"({"a":{"path":"/1","name":"Émile"},"b":{"path":"/2","name":"zed"},"c":{"path":"/3","name":""},"d":{"path":"/4","name":"ábc"}})",
         {"c", "b", "d", "a"}},
        // Ё lowers to ё (D1 91), after а (D0 B0); unlowered it would come first.
        {R"({"a":{"path":"/1","name":"Ёж"},"b":{"path":"/2","name":"ад"}})", {"b", "a"}},
        // İ lowers to "i" and a combining dot above (CC 87), after "i" with a grave (CC 80); a
        // one-character mapping to "i" would put it first.
        {"{\"a\":{\"path\":\"/1\",\"name\":\"\xC4\xB0\"},\"b\":{\"path\":\"/2\",\"name\":\"i\xCC\x80\"}}", {"b", "a"}},
    };
    for (const auto& c : cases) {
        o.write_list(std::string(R"({"vaults":)") + c.vaults + "}");
        EXPECT_EQ(ids(detect_obsidian_vaults()), c.order) << c.vaults;
    }
}

TEST(DetectObsidianVaultsCommand, ThroughTheTestHost) {
    Obsidian o;
    o.write_list(R"({"vaults":{"a":{"path":"/v/Zeta"},"b":{"path":"/v/alpha","title":"Beta"},"c":{"path":"/v/Alpha"}}})");
    auto r = test::run_testhost({"invoke", "detect_obsidian_vaults"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, R"([{"id":"c","path":"/v/Alpha","name":"Alpha","exists":false},)"
                     R"({"id":"b","path":"/v/alpha","name":"Beta","exists":false},)"
                     R"({"id":"a","path":"/v/Zeta","name":"Zeta","exists":false}])" "\n");
    o.write_list("not json");
    r = test::run_testhost({"invoke", "detect_obsidian_vaults"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "[]\n");
}

}  // namespace
}  // namespace brimor
