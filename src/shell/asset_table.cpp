/*
 * Serves the compiled-in asset table. find_asset binary-searches the sorted entries, decompresses
 * the matching Brotli block and pairs the bytes with a content type taken from the path's
 * extension. Nothing is cached, so every lookup decompresses again. asset_keys lists the keys in
 * table order, and the injected scripts come straight from the generated data, with the bridge's
 * transport placeholder filled in.
 */
#include "shell/asset_table.hpp"

#include <algorithm>

#include "base/result.hpp"
#include "base/text.hpp"
#include "net/brotli.hpp"
#include "shell/asset_data.hpp"

namespace brimor::shell {

namespace {

// The size check comes first so that the substr offset cannot underflow; the comparison ignores
// case, so "/LOGO.PNG" matches ".png".
bool ends_with_ci(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && ascii_iequal(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    struct Type {
        std::string_view ext, type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html"},   {".htm", "text/html"},     {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"},   {".png", "image/png"},
        {".svg", "image/svg+xml"}, {".woff2", "font/woff2"}, {".woff", "font/woff"},
        {".json", "application/json"}, {".ico", "image/x-icon"}, {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},  {".webp", "image/webp"},   {".txt", "text/plain"},
    };
    // The first matching suffix in table order wins, e.g. "/assets/app.JS" gives text/javascript.
    for (auto& t : kTypes)
        if (ends_with_ci(path, t.ext)) return t.type;
    return "application/octet-stream";
}

std::optional<Asset> find_asset(std::string_view path) {
    using detail::kAssetEntries;
    const auto* begin = kAssetEntries;
    const auto* end = kAssetEntries + detail::kAssetEntryCount;
    // lower_bound relies on the entries being sorted by byte order, the same order
    // std::string_view's operator< uses. It returns the first key not less than path, hence the
    // exact comparison that follows.
    const auto* it = std::lower_bound(begin, end, path,
                                      [](const detail::AssetEntry& e, std::string_view p) { return e.key < p; });
    if (it == end || it->key != path) return std::nullopt;
    const auto& block = detail::kAssetBlocks[it->block];
    auto plain = net::brotli_decompress(std::string_view(block.data, block.size));
    // The table is built from our own output at compile time: a bad block is a broken build.
    if (!plain || plain->size() != block.plain) fatal("embedded asset " + std::string(path) + " is damaged");
    return Asset{std::move(*plain), content_type_for(path)};
}

std::vector<std::string_view> asset_keys() {
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < detail::kAssetEntryCount; ++i) keys.push_back(detail::kAssetEntries[i].key);
    return keys;
}

std::string bridge_script(std::string_view transport) {
    std::string s(detail::kBridgeScript);
    static constexpr std::string_view kMark = "@TRANSPORT@";
    // Only the first occurrence of the mark is replaced; a script without the mark is returned
    // unchanged.
    if (auto at = s.find(kMark); at != std::string::npos) s.replace(at, kMark.size(), transport);
    return s;
}

std::string_view link_handlers_script() { return detail::kLinkHandlersScript; }

}  // namespace brimor::shell
