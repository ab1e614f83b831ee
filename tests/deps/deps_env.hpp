#pragma once
// A sandbox for the installer tests: the local data folder's places, a log file, Node.js-shaped
// fixtures and stand-in tools.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/sandbox.hpp"
#include "support/zip_builder.hpp"

namespace brimor::test {

class DepsEnv : public Sandbox {
public:
    DepsEnv() { start_log(); }

    fs::path node_dir() const { return local_data() / "runtime/node"; }
    fs::path uv_dir() const { return local_data() / "runtime/uv"; }
    fs::path local_bin() const { return local_data() / "bin"; }
    fs::path tools() const { return local_data() / "tools"; }

    // node.exe of `size` bytes, and npx-cli.js / npm-cli.js when asked.
    static void write_node(const fs::path& dir, std::size_t size, bool npx = true) {
        write(dir / "node.exe", std::string(size, 'N'));
        if (npx) {
            write(dir / "node_modules/npm/bin/npx-cli.js", "// npx");
            write(dir / "node_modules/npm/bin/npm-cli.js", "// npm");
        }
    }
};

inline constexpr const char* kPrefix = "node-v22.15.0-win-x64/";

// A Node.js-shaped archive: the prefix folder, a node.exe just over the size rule, npm's scripts
// under backslash names, and bzip2 and zstd entries.
inline std::string node_zip() {
    ZipBuilder z;
    z.dir(kPrefix)
        .add(std::string(kPrefix) + "node.exe", std::string(1'000'001, 'N'), ZipBuilder::deflated)
        .dir(std::string(kPrefix) + "node_modules/")
        .add("node-v22.15.0-win-x64\\node_modules\\npm\\bin\\npx-cli.js", "// npx", ZipBuilder::bzip2)
        .add(std::string(kPrefix) + "node_modules/npm/bin/npm-cli.js", "// npm", ZipBuilder::zstd)
        .add(std::string(kPrefix) + "README.md", "readme", ZipBuilder::stored);
    return z.bytes();
}

// Every regular file under `dir`, relative, sorted.
inline std::vector<std::string> files_under(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Every file under `dir` with its content.
inline std::map<std::string, std::string> contents_under(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& rel : files_under(dir)) out[rel] = DepsEnv::read(dir / rel);
    return out;
}

// What the installer counts as a usable Node.js: node.exe past the size rule and npx's script.
inline bool usable_node(const fs::path& node_dir) {
    std::error_code ec;
    auto size = fs::file_size(node_dir / "node.exe", ec);
    return !ec && size > 1'000'000 && fs::exists(node_dir / "node_modules/npm/bin/npx-cli.js");
}

// The "install-progress" payloads, in order.
template <class App>
std::vector<std::string> progress_of(App& app) {
    std::vector<std::string> out;
    for (auto& [name, payload] : app.events_named("install-progress")) out.push_back(payload.template get<std::string>());
    return out;
}

}  // namespace brimor::test
