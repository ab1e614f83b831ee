#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/identity.hpp"

// The version lives in CMakeLists.txt; the page is versioned by its package.json.
TEST(Identity, VersionMatchesThePage) {
    std::ifstream f(std::string(BRIMOR_SOURCE_DIR) + "/ui/package.json");
    ASSERT_TRUE(f) << "ui/package.json is missing";
    std::stringstream text;
    text << f.rdbuf();
    auto page = nlohmann::json::parse(text.str());
    EXPECT_EQ(page.at("version").get<std::string>(), brimor::kAppVersion);
}
