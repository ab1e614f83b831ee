// The vault key and the PATH list rules. The input is lines: the first a PATH-style list, the
// others vault paths (as the settings hold them: valid UTF-8).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "claude/mcp_entries.hpp"
#include "os/path_list.hpp"
#include "settings/settings.hpp"

using namespace brimor;

namespace {

[[noreturn]] void broken(const char* what, std::string_view input) {
    std::fprintf(stderr, "\n==text== %s\ninput: %.*s\n", what, static_cast<int>(std::min<std::size_t>(input.size(), 400)),
                 input.data());
    std::abort();
}

bool plain_key(std::string_view key) {
    if (!key.starts_with("obsidian-")) return false;
    for (char c : key.substr(9))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        auto nl = input.find('\n', start);
        lines.emplace_back(input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    // Splitting and joining back: a split list always joins, and the join splits to the same.
    const std::string& list = lines.front();
    auto windows = os::split_paths_windows(list);
    auto wjoined = os::join_paths_windows(windows);
    if (!wjoined) broken("a split Windows list does not join", input);
    if (os::split_paths_windows(*wjoined) != windows) broken("a joined Windows list splits differently", input);
    auto posix = os::split_paths_posix(list);
    auto pjoined = os::join_paths_posix(posix);
    if (!pjoined || *pjoined != list) broken("a POSIX list does not join back to itself", input);

    // Vault keys: "obsidian-" and ASCII lower-case letters, digits and "-", one per vault and all
    // different, as the managed key list needs them.
    BrimorSettings s;
    s.companions.obsidian = true;
    for (std::size_t i = 1; i < lines.size() && i < 64; ++i) {
        std::string path = lossy_utf8(lines[i]);
        s.obsidian.vaults.push_back({path, std::nullopt, std::nullopt});
    }
    std::vector<std::string> taken;
    for (auto& v : s.obsidian.vaults) {
        auto key = obsidian_server_key(v.path, taken);
        if (!plain_key(key)) broken("a vault key with other characters", input);
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) broken("a vault key given twice", input);
        taken.push_back(key);
    }
    auto keys = managed_server_keys_for(s);
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) broken("managed keys repeat", input);
    return 0;
}
