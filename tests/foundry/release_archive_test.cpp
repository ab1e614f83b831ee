// Release metadata, the downloads, and unpacking archives that come from the network.
#include <gtest/gtest.h>

#include "foundry/archive_extract.hpp"
#include "foundry/release.hpp"
#include "foundry/test_fixtures.hpp"
#include "net/zip.hpp"
#include "os/fs.hpp"

using namespace brimor;
using namespace brimor::test;
namespace fs = std::filesystem;

namespace {

// Lists every entry below root as a path relative to root, sorted, with "@" after symlinks and "/"
// after folders. The symlink check comes first and uses symlink_status, because is_directory
// follows links and would mark a link to a folder as "/". A missing root gives an empty list.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (fs::is_symlink(e.symlink_status()) ? "@" : e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Two shapes are accepted: an object whose unknown keys ("url", "id") are ignored, and a
// positional array holding the tag, then the assets. Assets may mix the object form and the
// two-item array form.
TEST(FoundryRelease, ReadsObjectAndArrayFormsStrictly) {
    auto ok = github_release_from_text(
        R"({"url":"x","tag_name":"v1.2.3","assets":[{"id":1,"name":"a.zip","browser_download_url":"http://h/a.zip"},["b.zip","http://h/b.zip"]]} )");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, (GitHubRelease{"v1.2.3", {{"a.zip", "http://h/a.zip"}, {"b.zip", "http://h/b.zip"}}}));
    auto arr = github_release_from_text(R"(["v2",[]])");
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(arr->tag_name, "v2");

    // Every text here must be refused. A non-null error must match exactly, including the
    // decoder's position. A null error checks only the failure: the last case, a UTF-8 byte order
    // mark before otherwise valid JSON, is refused without its wording being pinned.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"assets":[]})", "missing field `tag_name` at line 1 column 13"},
        {R"({"tag_name":"v1","tag_name":"v2","assets":[]})", "duplicate field `tag_name` at line 1 column 27"},
        {R"({"tag_name":1,"assets":[]})", "invalid type: integer `1`, expected a string at line 1 column 13"},
        {R"({"tag_name":"v1","assets":[]} x)", "trailing characters at line 1 column 31"},
        {R"({"tag_name":"v1","assets":[{"name":"a"}]})", "missing field `browser_download_url` at line 1 column 39"},
        {R"(["v1"])", "invalid length 1, expected struct GitHubRelease with 2 elements at line 1 column 6"},
        {R"({"tag_name":"v1","assets":[["a","b","c"]]})", "trailing characters at line 1 column 37"},
        {"\xEF\xBB\xBF{\"tag_name\":\"v1\",\"assets\":[]}", nullptr},
    };
    for (auto& c : cases) {
        auto r = github_release_from_text(c.text);
        ASSERT_FALSE(r) << c.text;
        if (c.error) {
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

// Only lowercase "v" is stripped, and it is stripped repeatedly, so "vvv" becomes empty and "V1.2"
// is kept.
TEST(FoundryRelease, VersionDropsEveryLeadingLowercaseV) {
    EXPECT_EQ(foundry_version_from_tag("v1.2.3"), "1.2.3");
    EXPECT_EQ(foundry_version_from_tag("vv1.2.3"), "1.2.3");
    EXPECT_EQ(foundry_version_from_tag("1.2.3"), "1.2.3");
    EXPECT_EQ(foundry_version_from_tag("V1.2"), "V1.2");
    EXPECT_EQ(foundry_version_from_tag("vvv"), "");
    // Hyphen, dot, plus and underscore pass.
    for (auto ok : {"1.2.3", "1.0.0-beta.1+build_7"}) EXPECT_TRUE(is_plain_foundry_version(ok)) << ok;
    // Refused: the empty string, slashes and backslashes, query and fragment marks, spaces, drive
    // colons and percent escapes.
    for (auto bad : {"", "../../x", "1/2", "1\\2", "1?x=", "1#a", "1 2", "C:1", "1%2e"})
        EXPECT_FALSE(is_plain_foundry_version(bad)) << bad;
}

// The fixture reply carries extra keys, so this also shows unknown fields pass. Exactly one
// request may reach the server: a GET carrying the client's User-Agent.
TEST(FoundryRelease, FetchSendsUserAgentAndIgnoresStatus) {
    HttpServer server;
    server.route(kReleasePath, HttpServer::Response{.body = release_json(server, "v1.0.0", {{"a.zip", "/a.zip"}})});
    auto r = fetch_latest_foundry_release(server.base_url());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->tag_name, "v1.0.0");
    ASSERT_EQ(r->assets.size(), 1u);
    EXPECT_EQ(r->assets[0].browser_download_url, server.url("/a.zip"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].header("User-Agent").value_or(""), "Zelvane-Brimor/0.1");

    // A rate-limit reply surfaces as the decoding failure of its body, never as a status.
    server.route(kReleasePath,
                 HttpServer::Response{.status = 403, .body = R"({"message":"API rate limit exceeded","documentation_url":"d"})"});
    // Status 403 is not checked; the body is decoded anyway. Column 61 is the closing brace of the
    // 61-character reply, where the decoder finds the object ended without tag_name.
    auto limited = fetch_latest_foundry_release(server.base_url());
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), "Failed to parse Foundry release metadata: missing field `tag_name` at line 1 column 61");

    // A body cut short is a body failure too.
    server.route(kReleasePath, HttpServer::Response{.body = "{\"tag", .content_length = 500});
    // The server announces 500 bytes but sends five. The short body still reaches the decoder and
    // fails there, with the metadata prefix.
    auto cut = fetch_latest_foundry_release(server.base_url());
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("Failed to parse Foundry release metadata: ")) << cut.error();
}

// The server is destroyed at the end of the inner block, so its address is known but nothing
// listens there. The error must be the client's own non-empty text, not the metadata parse prefix.
TEST(FoundryRelease, FetchConnectionFailureIsTheClientText) {
    std::string base;
    {
        HttpServer gone;
        base = gone.base_url();
    }
    auto r = fetch_latest_foundry_release(base);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().starts_with("Failed to parse")) << r.error();
    EXPECT_FALSE(r.error().empty());
}

TEST(FoundryRelease, DownloadReportsStatusWithStandardReason) {
    HttpServer server;
    // The body is built with an explicit length of 4, so its zero byte survives and the download
    // must return raw bytes unaltered.
    server.route("/ok.zip", HttpServer::Response{.body = std::string("PK\0\1", 4)});
    server.route("/odd", HttpServer::Response{.status = 404, .reason = "Nope", .body = "gone"});
    auto ok = download_foundry_asset(server.url("/ok.zip"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, std::string("PK\0\1", 4));
    EXPECT_EQ(server.requests()[0].header("User-Agent").value_or(""), "Zelvane-Brimor/0.1");

    // An unrouted path and a route that sends the reason "Nope" both report "404 Not Found". The
    // message uses the standard reason phrase for the status, not the one the server sent.
    auto missing = download_foundry_asset(server.url("/missing.zip"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to download Foundry asset from " + server.url("/missing.zip") + " (HTTP 404 Not Found).");
    auto odd = download_foundry_asset(server.url("/odd"));
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "Failed to download Foundry asset from " + server.url("/odd") + " (HTTP 404 Not Found).");
}

// With drop set, the first component is removed as written, before "." parts are cleaned. That is
// why "./top/a" keeps "top", and "top/" leaves the empty path. Backslashes count as separators,
// and empty and "." parts vanish. Names are refused when they climb above the root, start with a
// separator or drive, or hold a drive component anywhere ("a/C:/x").
TEST(FoundryArchive, EntryNamesThatLeaveTheTargetAreRefused) {
    struct Case {
        const char* name;
        bool drop;
        const char* want;  // null: refused
    } cases[] = {
        {"a/b.txt", false, "a/b.txt"},
        {"a\\b.txt", false, "a/b.txt"},
        {"./a//b", false, "a/b"},
        {"dir/", false, "dir"},
        {"../x", false, nullptr},
        {"a/../../x", false, nullptr},
        {"a\\..\\..\\x", false, nullptr},
        {"/etc/x", false, nullptr},
        {"\\x", false, nullptr},
        {"C:/x", false, nullptr},
        {"C:x", false, nullptr},
        {"a/C:/x", false, nullptr},
        {"top/shared/package.json", true, "shared/package.json"},
        {"top/", true, ""},
        {"./top/a", true, "top/a"},
        {"top/../../x", true, nullptr},
        {"top/C:/x", true, nullptr},
    };
    for (auto& c : cases) {
        auto r = safe_entry_path(c.name, c.drop);
        if (!c.want) {
            EXPECT_FALSE(r) << c.name;
        } else {
            ASSERT_TRUE(r) << c.name;
            EXPECT_EQ(r->generic_string(), c.want) << c.name;
        }
    }
}

TEST(FoundryArchive, ZipWritesOnlyInsideTheTarget) {
    Sandbox sb;
    // The target sits one level inside "out", so any entry written outside the target would show
    // up in tree(outside).
    auto target = sb.root() / "out/target";
    auto outside = sb.root() / "out";
    std::string abs = (outside / "abs.txt").string();
    auto zip = make_zip({{"dir/", "", ArchiveItem::Dir},
                         {"dir/a.txt", "A"},
                         {"../evil.txt", "E"},
                         {abs, "E"},
                         {"x/../../up.txt", "E"},
                         {"..\\win.txt", "E"},
                         {"C:/drive.txt", "E"},
                         {"nested\\b.txt", "B"},
                         {"deep/er/c.txt", "C"},
                         {"empty/", "", ArchiveItem::Dir}});
    // The fixture really carries the hostile names.
    std::vector<std::string> names;
    // Reading the archive back shows the builder kept the escaping names as written. Indexes 2, 3
    // and 5 follow the order given to make_zip.
    auto reader = net::ZipReader::open(zip);
    ASSERT_TRUE(reader) << reader.error();
    while (auto e = reader->next().value()) names.push_back(e->name);
    EXPECT_EQ(names[2], "../evil.txt");
    EXPECT_EQ(names[3], abs);
    EXPECT_EQ(names[5], "..\\win.txt");
    ASSERT_TRUE(os::create_dir_all(target));
    // The escaping entries are skipped, not fatal: extraction still succeeds and writes the rest.
    // Backslash names become folders ("nested\\b.txt" gives nested/b.txt), and the folder entry
    // "empty/" is created with nothing in it.
    auto r = extract_zip_to_folder(zip, target);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tree(target), (std::vector<std::string>{"deep/", "deep/er/", "deep/er/c.txt", "dir/", "dir/a.txt", "empty/",
                                                      "nested/", "nested/b.txt"}));
    // The only thing under "out" is the target and its contents, so no refused name landed beside
    // it.
    EXPECT_EQ(tree(outside), (std::vector<std::string>{"target/", "target/deep/", "target/deep/er/", "target/deep/er/c.txt",
                                                       "target/dir/", "target/dir/a.txt", "target/empty/", "target/nested/",
                                                       "target/nested/b.txt"}));
    EXPECT_EQ(Sandbox::read(target / "nested/b.txt"), "B");
    EXPECT_FALSE(fs::exists(sb.root() / "evil.txt"));
}

// Writes are not rolled back. "a" is written as a file; then "a/b" needs "a" to be a folder, and
// the system refuses. The error carries the "(os error" text, and the first file stays with its
// contents.
TEST(FoundryArchive, ZipFailuresKeepWhatWasWritten) {
    Sandbox sb;
    auto bad = extract_zip_to_folder("not a zip at all", sb.root());
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());

    // A file where a later entry needs a folder.
    auto r = extract_zip_to_folder(make_zip({{"a", "first"}, {"a/b", "second"}}), sb.root() / "t");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_EQ(Sandbox::read(sb.root() / "t/a"), "first");
}

// The first component of each entry is dropped, and "lonely", with nothing left after that, is
// skipped. The long name is longer than the 100-byte name field of a basic tar header. The symlink
// entry comes out as an empty regular file, not a link to its target.
TEST(FoundryArchive, TarballDropsTopFolderAndWritesLinksAsFiles) {
    Sandbox sb;
    // Two levels deep, so that an entry escaping with "../.." would land inside the sandbox.
    auto target = sb.root() / "a/build";
    std::string long_dir(120, 'd');
    auto tgz = make_tar_gz({{"top/", "", ArchiveItem::Dir},
                            {"top/shared/package.json", "{}"},
                            {"top/" + long_dir + "/" + std::string(90, 'f') + ".txt", "long"},
                            {"top/link", "", ArchiveItem::Symlink, "/etc/passwd"},
                            {"top/hard", "", ArchiveItem::Hardlink, "top/shared/package.json"},
                            {"top/../../escape.txt", "E"},
                            {"top/sub/", "", ArchiveItem::Dir},
                            {"lonely", "skipped: nothing left after the top folder"}});
    ASSERT_TRUE(os::create_dir_all(target));
    auto r = unpack_tarball_strip_top(tgz, target);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tree(target), (std::vector<std::string>{long_dir + "/", long_dir + "/" + std::string(90, 'f') + ".txt", "hard",
                                                      "link", "shared/", "shared/package.json", "sub/"}));
    EXPECT_EQ(Sandbox::read(target / long_dir / (std::string(90, 'f') + ".txt")), "long");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target / "link")));
    EXPECT_EQ(fs::file_size(target / "link"), 0u);
    EXPECT_FALSE(fs::exists(sb.root() / "escape.txt"));
    // The only extra entry under "a" is the "build/" folder itself. So "top/../../escape.txt",
    // which would have become "../../escape.txt", wrote nothing there either.
    EXPECT_EQ(tree(sb.root() / "a").size(), tree(target).size() + 1);

    // Half of the compressed stream fails, and so do bytes that are not compressed at all.
    auto broken = unpack_tarball_strip_top(tgz.substr(0, tgz.size() / 2), sb.root() / "b");
    ASSERT_FALSE(broken);
    auto junk = unpack_tarball_strip_top("garbage", sb.root() / "c");
    ASSERT_FALSE(junk);
}

// Entries are handled in order. "ok.txt" is written before the name holding byte 0xFF, which is
// not valid UTF-8, stops the unpack. The written file remains.
TEST(FoundryArchive, TarPathThatIsNotTextFails) {
    Sandbox sb;
    auto tgz = make_tar_gz({{"top/ok.txt", "1"}, {"top/bad\xff.txt", "2"}});
    auto r = unpack_tarball_strip_top(tgz, sb.root());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Foundry MCP source archive holds a path that is not valid text: ")) << r.error();
    EXPECT_EQ(Sandbox::read(sb.root() / "ok.txt"), "1");
}
