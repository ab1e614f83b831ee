// verify_setup through the test host.
#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace brimor {
namespace {

using test::Sandbox;

// With no config file and no stored sign-in, the command still exits with code 0: failures are
// reported per check in the JSON and all_passed is false. config-readable passes even though the
// file is absent.
TEST(VerifySetup, NoCompanionsAndNoConfiguration) {
    Sandbox sb;
    auto r = test::run_testhost({"invoke", "verify_setup"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The expected config_path is built from the sandbox's roaming folder through exact_json_path,
    // so that it can be compared inside the JSON text.
    const std::string config = brimor::test::exact_json_path(sb.roaming() / "Claude/claude_desktop_config.json");
    EXPECT_EQ(r.out,
              R"({"all_passed":false,"checks":[)"
              R"({"id":"config-exists","label":"Claude Desktop config file exists","passed":false,"detail":null,"fix_hint":"Run Repair Installation to create the config file.","blocking":true},)"
              R"({"id":"config-readable","label":"Claude Desktop config is valid JSON","passed":true,"detail":null,"fix_hint":"Back up and fix invalid JSON, then run Repair Installation.","blocking":true},)"
              R"({"id":"zelvane-entry","label":"zelvane-ai MCP entry is configured for OAuth","passed":false,"detail":null,"fix_hint":"Run the Zelvane setup step again to write the MCP config.","blocking":true},)"
              R"({"id":"zelvane-auth","label":"Zelvane OAuth login appears valid","passed":false,"detail":"Connect your account for https://mcp.zelvane.ai/mcp to store OAuth tokens locally.","fix_hint":"Click Connect Zelvane Account and sign in at https://app.zelvane.ai.","blocking":true}],)"
              R"("config_path":")" + config + "\"}\n");
    // The verification step is also written to the log at INFO level.
    EXPECT_NE(sb.log().find("[INFO] Running setup verification\n"), std::string::npos);
}

}  // namespace
}  // namespace brimor
