#pragma once
// The layout of the generated asset table (written at build time by asset_gen). Private to
// asset_table.cpp and the generated source.
#include <cstddef>
#include <string_view>

namespace brimor::shell::detail {

struct AssetBlock {
    const char* data;    // Brotli stream
    std::size_t size;    // compressed size
    std::size_t plain;   // size after decompression
};

struct AssetEntry {
    std::string_view key;  // "/index.html"
    std::size_t block;     // index into kAssetBlocks; several keys may share one block
};

// Entries sorted by key (byte order), for binary search.
extern const AssetEntry* const kAssetEntries;
extern const std::size_t kAssetEntryCount;
extern const AssetBlock* const kAssetBlocks;
extern const std::size_t kAssetBlockCount;

// Scripts the shell injects into the page, stored as plain text.
extern const std::string_view kBridgeScript;
extern const std::string_view kLinkHandlersScript;

}  // namespace brimor::shell::detail
