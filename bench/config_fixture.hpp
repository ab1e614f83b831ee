#pragma once
// The benchmarks' Claude Desktop configuration: `entries` servers with the strings, escapes,
// large integers and doubles real files carry, written as the pretty form with two spaces.
#include <string>

#include "json/json.hpp"

namespace brimor::bench {

inline std::string generate(int entries) {
    brimor::json::Json servers = brimor::json::Json::object();
    for (int i = 0; i < entries; ++i) {
        brimor::json::Json env = brimor::json::Json::object();
        for (int k = 0; k < 6; ++k) env["VAR_" + std::to_string(k)] = "value-" + std::to_string(i * 7 + k) + " \xC3\xA9\\\"";
        brimor::json::Json args = brimor::json::Json::array();
        for (int k = 0; k < 8; ++k) args.push_back("--option-" + std::to_string(k) + "=C:\\Users\\name\\AppData\\Local\\x" + std::to_string(i));
        servers["server-" + std::to_string(i)] = {{"command", "C:\\Program Files\\nodejs\\node.exe"},
                                                  {"args", args},
                                                  {"env", env},
                                                  {"timeout", 12345678901234567890ULL},
                                                  {"ratio", 0.125 * i}};
    }
    return brimor::json::Json{{"mcpServers", servers}, {"globalShortcut", "Ctrl+Space"}}.dump(2);
}

}  // namespace brimor::bench
