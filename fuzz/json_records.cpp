// The strict JSON reader: the generic tree and the typed records (settings, release metadata,
// Foundry's options), each read both ways (from the text, and from the parsed value), and what
// the writers make of them read back. Any disagreement aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundry/bridge_module.hpp"
#include "foundry/release.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "settings/settings.hpp"

using namespace brimor;

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view text) {
    std::fprintf(stderr, "\n==json== %s\ninput: %.*s\n", what, static_cast<int>(std::min<std::size_t>(text.size(), 400)),
                 text.data());
    std::abort();
}

// Whether an object anywhere in the tree repeats a key: the text reader refuses a repeated field
// where the value reader, which only sees the last one, cannot.
bool repeats_a_key(const json::Node& n) {
    for (std::size_t i = 0; i < n.members.size(); ++i)
        for (std::size_t k = i + 1; k < n.members.size(); ++k)
            if (n.members[i].key == n.members[k].key) return true;
    for (auto& item : n.items)
        if (repeats_a_key(item)) return true;
    for (auto& m : n.members)
        if (repeats_a_key(m.value)) return true;
    return false;
}

// A record read from the text and from the parsed value: when the text reads, the value reads to
// the same record; when only the value reads, the text held a repeated key.
template <class T, class Reader, class Same>
void both_ways(const char* name, std::string_view text, const json::Json* tree, bool repeated, Reader reader, Same same) {
    auto from_text = json::read_from_text<T>(text, reader);
    if (!tree) {
        if (from_text) mismatch(name, text);  // the text reader parses with the same strict reader
        return;
    }
    auto from_value = json::read_from_value<T>(*tree, reader);
    if (from_text && (!from_value || !same(*from_text, *from_value))) mismatch(name, text);
    if (!from_text && from_value && !repeated) mismatch(name, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The generic tree, read two ways: straight, and through the positioned node tree.
    auto tree = json::parse(text);
    auto node = json::parse_node(text);
    if (tree.has_value() != node.has_value()) mismatch("parse and parse_node disagree", text);
    if (tree && json::to_json(*node) != *tree) mismatch("the node tree is another value", text);
    if (!tree && tree.error().empty()) mismatch("a failure without a message", text);
    if (tree) {
        // The configuration writer's output reads back as the same tree.
        auto pretty = json::dump_pretty(*tree);
        if (!pretty) mismatch("a parsed tree cannot be written", text);
        auto again = json::parse(*pretty + "\n");
        if (!again || *again != *tree) mismatch("the written tree reads back as another value", text);
    }
    const json::Json* value = tree ? &*tree : nullptr;
    const bool repeated = node && repeats_a_key(*node);

    both_ways<BrimorSettings>("settings", text, value, repeated, read_settings,
                              [](const BrimorSettings& a, const BrimorSettings& b) { return a == b; });
    both_ways<GitHubRelease>("release metadata", text, value, repeated, read_github_release,
                             [](const GitHubRelease& a, const GitHubRelease& b) { return a == b; });
    both_ways<FoundryOptions>("Foundry options", text, value, repeated, read_foundry_options,
                              [](const FoundryOptions& a, const FoundryOptions& b) { return a.dataPath == b.dataPath; });

    // A settings record the file holds is saved as the writer writes it, and loads back the same,
    // from the file's text and as the page's compact reply.
    if (auto s = settings_from_text(text)) {
        auto pretty = json::dump_pretty(settings_to_json(*s));
        if (!pretty) mismatch("loaded settings cannot be written", text);
        auto back = settings_from_text(*pretty + "\n");
        if (!back || *back != *s) mismatch("written settings read back as another record", text);
        auto compact = json::dump_compact(settings_to_json(*s));
        if (!compact) mismatch("loaded settings cannot be replied", text);
        auto parsed = json::parse(*compact);
        auto from_reply = parsed ? settings_from_value(*parsed) : Result<BrimorSettings>(std::unexpected(parsed.error()));
        if (!from_reply || *from_reply != *s) mismatch("the settings reply reads back as another record", text);
    }
    return 0;
}
