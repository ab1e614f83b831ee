// A configuration's numbers are judged by their value whatever their spelling: one too large for
// a double stops the write and leaves the file as it was; one too small reads as zero in every
// form.
#include <gtest/gtest.h>

#include "deps/deps_env.hpp"
#include "json/json.hpp"
#include "support/invoke.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
namespace fs = std::filesystem;

struct Env : DepsEnv {
    Env() { write_node(node_dir(), 1'000'001); }
    fs::path config() const { return roaming() / "Claude/claude_desktop_config.json"; }
    bool has_backup() const {
        for (auto& e : fs::directory_iterator(config().parent_path()))
            if (test::path_text(e.path().filename()).starts_with("claude_desktop_config.json.backup.")) return true;
        return false;
    }
};

TEST(ConfigNumbers, TooLargeInAnySpellingIsRefusedAndTheFileKept) {
    const std::string z400(400, '0');
    for (const std::string& number : {std::string("1e400"), "1" + z400 + "e-50"}) {
        SCOPED_TRACE(number.substr(0, 12));
        Env env;
        const std::string text = "{\"mcpServers\": {}, \"scale\": " + number + "}";
        Env::write(env.config(), text);
        auto r = test::invoke("save_zelvane_config");
        ASSERT_TRUE(r.reply && !*r.reply);
        EXPECT_EQ(r.reply->error(), "Invalid Claude Desktop config JSON: number out of range at line 1 column " +
                                        std::to_string(text.size() - 1));
        EXPECT_EQ(Env::read(env.config()), text);
        EXPECT_FALSE(env.has_backup());
    }
}

TEST(ConfigNumbers, TooSmallReadsAsZeroInAnySpelling) {
    std::vector<std::string> written;
    for (const std::string& number : {std::string("-1e-400"), "-0." + std::string(330, '0') + "1"}) {
        Env env;
        Env::write(env.config(), "{\"mcpServers\": {}, \"tiny\": " + number + "}");
        auto r = test::invoke("save_zelvane_config");
        ASSERT_TRUE(r.reply && *r.reply) << (r.reply ? r.reply->error() : "no answer");
        written.push_back(json::Json::parse(Env::read(env.config())).at("tiny").dump());
    }
    EXPECT_EQ(written, (std::vector<std::string>{"-0.0", "-0.0"}));
}

}  // namespace
}  // namespace brimor
