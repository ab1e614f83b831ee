#pragma once
// A sandbox with the log file switched on, the mcp-remote folders at hand, and recording
// stand-ins for the two programs the clean-up may start; the maker's endpoint and its file key.
#include <filesystem>
#include <string>

#include "support/sandbox.hpp"

namespace brimor::test {

// The maker's MCP endpoint as the sign-ins key on it, and that key (the MD5 of the text).
inline const std::string kZelvaneEndpoint = "https://mcp.zelvane.ai/mcp";
inline const std::string kZelvaneKey = "6556de8c544ccb52649a210ff6b07398";

class AuthSandbox : public Sandbox {
public:
    AuthSandbox() { start_log(); }

    fs::path auth() const { return home() / ".mcp-auth"; }
    fs::path remote(const std::string& folder) const { return auth() / folder; }

    fs::path taskkill_record() const { return root() / "taskkill.rec"; }
    fs::path powershell_record() const { return root() / "powershell.rec"; }
    void install_stop_tools() const {
        write_recorder(bin() / "taskkill.exe", taskkill_record());
        write_recorder(bin() / "powershell.exe", powershell_record());
    }
};

}  // namespace brimor::test
