#pragma once
// The two settings records the settings kill test and its helper save in turn: large enough (a
// thousand vaults) that a save spends a while writing, where a kill could tear the file.
#include <string>

#include "settings/settings.hpp"

namespace brimor::test {

inline BrimorSettings kill_test_settings(bool second) {
    BrimorSettings s;
    s.companions.obsidian = true;
    s.companions.notion = second;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "Vault " + std::to_string(i) + (second ? " B" : " A") + " Z\xC3\xBCrich";
        s.obsidian.vaults.push_back({"~/Documents/Obsidian/" + name + "/" + std::string(120, 'v'), name, i % 2 == 0});
        s.managed_server_keys.push_back("obsidian-vault-" + std::to_string(i));
    }
    return s;
}

inline std::string settings_file_text(const BrimorSettings& s) { return json::dump_pretty(settings_to_json(s)).value() + "\n"; }

}  // namespace brimor::test
