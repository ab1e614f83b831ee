#pragma once
// The benchmarks' Claude Desktop configuration: `entries` servers with the strings, escapes,
// large integers and doubles real files carry, in Claude Desktop's own layout: two-space indent,
// members in the order they were added (servers by number, "command" before "args" and "env"),
// not the byte order the program's writer puts them in.
#include <string>

#include "json/json.hpp"

namespace brimor::bench {

inline std::string generate(int entries) {
    using brimor::json::OJson;
    OJson servers = OJson::object();
    for (int i = 0; i < entries; ++i) {
        OJson env = OJson::object();
        for (int k = 5; k >= 0; --k) env["VAR_" + std::to_string(k)] = "value-" + std::to_string(i * 7 + k) + " \xC3\xA9\\\"";
        OJson args = OJson::array();
        for (int k = 0; k < 8; ++k) args.push_back("--option-" + std::to_string(k) + "=C:\\Users\\name\\AppData\\Local\\x" + std::to_string(i));
        OJson entry = OJson::object();
        entry["command"] = "C:\\Program Files\\nodejs\\node.exe";
        entry["args"] = std::move(args);
        entry["env"] = std::move(env);
        entry["timeout"] = 12345678901234567890ULL;
        entry["ratio"] = 0.125 * i;
        servers["server-" + std::to_string(i)] = std::move(entry);
    }
    OJson root = OJson::object();
    root["mcpServers"] = std::move(servers);
    root["globalShortcut"] = "Ctrl+Space";
    return root.dump(2);
}

}  // namespace brimor::bench
