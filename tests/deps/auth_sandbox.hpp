#pragma once
// A sandbox with the log file switched on, the mcp-remote folders at hand, and recording
// stand-ins for the two programs the clean-up may start.
#include <filesystem>
#include <string>

#include "support/sandbox.hpp"

namespace brimor::test {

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
