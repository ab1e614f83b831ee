// Writes the fuzzers' seed corpora (fuzz/corpus/NAME/) from the tests' fixtures and builders:
//   cmake --build build --target fuzz_seed_writer && build/fuzz_seed_writer fuzz/corpus
// The seeds are kept in the tree; rerun this when a fixture that matters changes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "deps/deps_env.hpp"
#include "support/archive_builder.hpp"
#include "support/zip_builder.hpp"

namespace fs = std::filesystem;
using namespace brimor::test;

namespace {

fs::path g_out;

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(g_out / target);
    std::ofstream(g_out / target / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_FOLDER\n");
        return 2;
    }
    g_out = argv[1];

    // Zips: the Node.js layout (every compression method, backslash names), uv's, the Foundry
    // server's, and hostile names.
    ZipBuilder node;
    node.dir(kPrefix)
        .add(std::string(kPrefix) + "node.exe", std::string(3000, 'N'), ZipBuilder::deflated)
        .add("node-v22.15.0-win-x64\\node_modules\\npm\\bin\\npx-cli.js", "// npx", ZipBuilder::bzip2)
        .add(std::string(kPrefix) + "node_modules/npm/bin/npm-cli.js", "// npm", ZipBuilder::zstd)
        .add(std::string(kPrefix) + "README.md", "readme", ZipBuilder::stored);
    seed("zip_extract", "node.zip", node.bytes());
    seed("zip_extract", "uv.zip", ZipBuilder().add("uv-x86_64-pc-windows-msvc/uv.exe", "#!/bin/sh\n").add("uvx.exe", "x").bytes());
    seed("zip_extract", "foundry.zip",
         make_zip({{"standalone-mcp-server/", "", ArchiveItem::Dir},
                   {"standalone-mcp-server/index.js", "release index"},
                   {"standalone-mcp-server/backend.bundle.cjs", "release bundle"},
                   {"dist/index.js", "x"},
                   {"packages/mcp-server/dist/backend.bundle.cjs", "y"}}));
    seed("zip_extract", "hostile.zip",
         ZipBuilder()
             .add("node-v22.15.0-win-x64/../evil-1.txt", "x")
             .add("node-v22.15.0-win-x64\\..\\..\\evil-3.txt", "x")
             .add("node-v22.15.0-win-x64//tmp/evil-4.txt", "x")
             .add("node-v22.15.0-win-x64/C:/evil-5.txt", "x")
             .add("node-v22.15.0-win-x64/.. /evil-7.txt", "x")
             .add("/node-v22.15.0-win-x64/evil-8.txt", "x")
             .add("../uv.exe", "x")
             .add("a/../../backend.bundle.cjs", "x")
             .add(ZipBuilder::EntryDef{.name = "node-v22.15.0-win-x64/node.exe", .data = std::string(500, 'N'),
                                       .method = ZipBuilder::deflated, .bad_crc = true})
             .bytes());

    // Tarballs, as the tar fuzzer reads them: a first byte below 128, then a tar that it gzips;
    // 255, then the gzip stream itself.
    std::vector<ArchiveItem> sources{{"foundry-vtt-mcp-1.2.3/", "", ArchiveItem::Dir},
                                     {"foundry-vtt-mcp-1.2.3/package.json", "{\"name\":\"root\"}"},
                                     {"foundry-vtt-mcp-1.2.3/shared/package.json", "{\"name\":\"@foundry-mcp/shared\"}"},
                                     {"foundry-vtt-mcp-1.2.3/shared/dist/index.js", "export {}"},
                                     {"foundry-vtt-mcp-1.2.3/link", "", ArchiveItem::Symlink, "../../etc/passwd"},
                                     {"foundry-vtt-mcp-1.2.3/hard", "", ArchiveItem::Hardlink, "foundry-vtt-mcp-1.2.3/package.json"},
                                     {"foundry-vtt-mcp-1.2.3/../../evil.txt", "x"},
                                     {"foundry-vtt-mcp-1.2.3/" + std::string(120, 'd') + "/" + std::string(90, 'f') + ".txt", "long"}};
    seed("tar_extract", "sources.tar", std::string(1, '\0') + make_tar(sources));
    seed("tar_extract", "sources.tar.gz", std::string(1, '\xff') + make_tar_gz(sources));
    return 0;
}
