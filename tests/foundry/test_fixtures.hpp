#pragma once
// Archives and release metadata built by the tests (libarchive's writers), a stand-in Node.js
// whose npm and tsc runs are shell scripts, and the loopback routes of the release API.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "support/http_server.hpp"
#include "support/sandbox.hpp"

namespace brimor::test {

struct ArchiveItem {
    enum Kind { File, Dir, Symlink, Hardlink };
    std::string name;
    std::string data;
    Kind kind = File;
    std::string link_target;
};

namespace detail {
inline la_ssize_t append_cb(struct archive*, void* user, const void* buf, size_t n) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

inline std::string write_archive(const std::vector<ArchiveItem>& items, bool tar_gz) {
    std::string out;
    struct archive* a = archive_write_new();
    if (tar_gz) {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    } else {
        archive_write_set_format_zip(a);
    }
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open(a, &out, nullptr, append_cb, nullptr) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (auto& it : items) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, it.name.c_str());
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (it.kind) {
            case ArchiveItem::File:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(it.data.size()));
                break;
            case ArchiveItem::Dir:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                break;
            case ArchiveItem::Symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_perm(e, 0777);
                archive_entry_set_symlink(e, it.link_target.c_str());
                break;
            case ArchiveItem::Hardlink:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_hardlink(e, it.link_target.c_str());
                archive_entry_set_size(e, 0);
                break;
        }
        if (archive_write_header(a, e) < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
        if (it.kind == ArchiveItem::File && !it.data.empty())
            archive_write_data(a, it.data.data(), it.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}
}  // namespace detail

inline std::string make_zip(const std::vector<ArchiveItem>& items) { return detail::write_archive(items, false); }
inline std::string make_tar_gz(const std::vector<ArchiveItem>& items) { return detail::write_archive(items, true); }

struct AssetSpec {
    std::string name;
    std::string path;  // served at this path of the loopback server
};

// A release reply as the API sends it: extra keys included.
inline std::string release_json(const HttpServer& server, const std::string& tag, const std::vector<AssetSpec>& assets) {
    nlohmann::json a = nlohmann::json::array();
    for (auto& s : assets)
        a.push_back({{"id", 7}, {"name", s.name}, {"browser_download_url", server.url(s.path)}, {"size", 1}});
    nlohmann::json r = {{"tag_name", tag}, {"name", "Release " + tag}, {"assets", a}, {"prerelease", false}};
    return r.dump();
}

inline constexpr const char* kReleasePath = "/repos/adambdooley/foundry-vtt-mcp/releases/latest";

inline std::string tarball_path(const std::string& version) {
    return "/adambdooley/foundry-vtt-mcp/archive/refs/tags/v" + version + ".tar.gz";
}

// A node.exe on PATH that runs its script argument with /bin/sh, so npm-cli.js and tsc.js are
// scripts of the test. Each script appends "name|cwd|args" to `record`.
inline void install_stand_in_node(const Sandbox& sb) {
    Sandbox::write_script(sb.bin() / "node.exe", "script=\"$1\"; shift\nexec /bin/sh \"$script\" \"$@\"\n");
    Sandbox::write(sb.bin() / "node_modules/npm/bin/npx-cli.js", "exit 0\n");
}

inline std::filesystem::path run_record(const Sandbox& sb) { return sb.root() / "runs.txt"; }

inline std::string record_line(const Sandbox& sb) {
    return "printf '%s|%s|%s\\n' \"$(basename \"$0\")\" \"$PWD\" \"$*\" >> '" + run_record(sb).string() + "'\n";
}

// What the stand-in npm and tsc do in the build folder.
struct BuildScript {
    int ci_exit = 0;
    bool ci_creates_tsc = true;
    bool ci_creates_links = true;
    bool lock_first_link = false;  // makes the first workspace link impossible to remove
    int tsc_shared_exit = 0;
    int tsc_server_exit = 0;
    int bundle_exit = 0;
    bool bundle_creates_backend = true;
    bool bundle_creates_index = false;
};

inline void write_build_scripts(const Sandbox& sb, const BuildScript& b) {
    auto tsc_template = sb.root() / "tsc-template.js";
    Sandbox::write(tsc_template, record_line(sb) +
                                     "case \"$2\" in\n"
                                     "  shared) printf 'tsc shared out'; exit " + std::to_string(b.tsc_shared_exit) + ";;\n"
                                     "  packages/mcp-server) mkdir -p packages/mcp-server/dist && echo built > packages/mcp-server/dist/index.js; exit " +
                                     std::to_string(b.tsc_server_exit) + ";;\n"
                                     "esac\n");
    std::string npm = record_line(sb);
    npm += "if [ \"$1\" = ci ]; then\n";
    if (b.ci_creates_tsc)
        npm += "  mkdir -p node_modules/typescript/lib && cp '" + tsc_template.string() + "' node_modules/typescript/lib/tsc.js\n";
    if (b.ci_creates_links) {
        npm += "  mkdir -p node_modules/@foundry-mcp packages/mcp-server/node_modules/@foundry-mcp\n"
               "  ln -s ../../shared node_modules/@foundry-mcp/shared\n"
               "  ln -s ../../../../shared packages/mcp-server/node_modules/@foundry-mcp/shared\n";
    }
    if (b.lock_first_link) npm += "  chattr +i node_modules/@foundry-mcp || exit 97\n";
    npm += "  printf 'ci out\\n'; printf 'ci err\\n' >&2; exit " + std::to_string(b.ci_exit) + "\nfi\n";
    npm += "if [ \"$1\" = run ]; then\n  mkdir -p packages/mcp-server/dist\n";
    if (b.bundle_creates_backend) npm += "  echo 'backend built' > packages/mcp-server/dist/backend.bundle.cjs\n";
    if (b.bundle_creates_index) npm += "  echo 'index built' > packages/mcp-server/dist/index.bundle.cjs\n";
    npm += "  exit " + std::to_string(b.bundle_exit) + "\nfi\n";
    Sandbox::write(sb.bin() / "node_modules/npm/bin/npm-cli.js", npm);
}

// The tagged sources: one top-level folder holding the shared workspace package.
inline std::string source_tarball(bool with_shared = true) {
    std::vector<ArchiveItem> items{{"foundry-vtt-mcp-1.2.3/", "", ArchiveItem::Dir},
                                   {"foundry-vtt-mcp-1.2.3/package.json", "{\"name\":\"root\"}"},
                                   {"foundry-vtt-mcp-1.2.3/packages/mcp-server/package.json", "{}"}};
    if (with_shared) {
        items.push_back({"foundry-vtt-mcp-1.2.3/shared/package.json", "{\"name\":\"@foundry-mcp/shared\"}"});
        items.push_back({"foundry-vtt-mcp-1.2.3/shared/dist/index.js", "export {}"});
    }
    return make_tar_gz(items);
}

}  // namespace brimor::test
