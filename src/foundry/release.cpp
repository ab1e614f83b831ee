/*
 * Fetches the latest Foundry MCP release's metadata from GitHub and downloads its assets, blocking
 * on each request. The two readers turn release JSON into a GitHubRelease and its list of
 * GitHubAsset through json::bind and read_record. fetch_latest_foundry_release sends a GET to the
 * address built by foundry_release_url and hands the body to those readers, while
 * download_foundry_asset returns a body as raw bytes. Both requests take their headers from
 * request_options. The tag and version helpers turn tag_name into the version that
 * foundry_source_tarball_url puts into an address.
 */
#include "foundry/release.hpp"

#include "base/identity.hpp"
#include "base/text.hpp"
#include "log/log.hpp"
#include "net/http.hpp"

namespace brimor {

using json::Field;
using json::Node;
using json::ReadCtx;

namespace {

// Both requests in this file use these options; GitHub's API refuses requests that carry no
// User-Agent header.
net::HttpOptions request_options() {
    net::HttpOptions o;
    o.headers.emplace_back("User-Agent", kUserAgent);
    return o;
}

}  // namespace

Result<GitHubAsset> read_github_asset(const Node& n, const ReadCtx& ctx) {
    GitHubAsset a;
    // The last argument marks each field as required, so read_record fails on a record that lacks
    // either field.
    std::vector<Field> f{json::bind("name", a.name, json::read_string, ctx, true),
                         json::bind("browser_download_url", a.browser_download_url, json::read_string, ctx, true)};
    if (auto s = json::read_record(n, ctx, "struct GitHubAsset", "struct GitHubAsset with 2 elements", f); !s)
        return fail(s.error());
    return a;
}

Result<GitHubRelease> read_github_release(const Node& n, const ReadCtx& ctx) {
    GitHubRelease r;
    // Wraps read_github_asset in the reader shape that bind expects, so each asset in the list
    // goes through the same strict reader.
    auto assets = [](const Node& x, const ReadCtx& c) { return json::read_list<GitHubAsset>(x, c, read_github_asset); };
    std::vector<Field> f{json::bind("tag_name", r.tag_name, json::read_string, ctx, true),
                         json::bind("assets", r.assets, assets, ctx, true)};
    if (auto s = json::read_record(n, ctx, "struct GitHubRelease", "struct GitHubRelease with 2 elements", f); !s)
        return fail(s.error());
    return r;
}

Result<GitHubRelease> github_release_from_text(std::string_view text) {
    return json::read_from_text<GitHubRelease>(text, read_github_release);
}

// Worked: "v1.2" gives first 1 and "1.2"; "vvv" has no other character, so npos gives an empty
// version, which is_plain_foundry_version then rejects.
std::string foundry_version_from_tag(std::string_view tag) {
    auto first = tag.find_first_not_of('v');
    if (first == std::string_view::npos) return {};
    return std::string(tag.substr(first));
}

// Worked: "1.2.0-rc1" passes; "1.2/x" fails on the "/", and so does any byte outside ASCII.
bool is_plain_foundry_version(std::string_view version) {
    if (version.empty()) return false;
    for (char c : version)
        if (!ascii_alnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    return true;
}

std::string foundry_release_url(std::string_view api_base) {
    return std::string(api_base) + "/repos/" + kFoundryOwner + "/" + kFoundryRepo + "/releases/latest";
}

std::string foundry_source_tarball_url(std::string_view web_base, std::string_view version) {
    return std::string(web_base) + "/" + kFoundryOwner + "/" + kFoundryRepo + "/archive/refs/tags/v" + std::string(version) +
           ".tar.gz";
}

Result<GitHubRelease> fetch_latest_foundry_release(const Endpoints& endpoints) {
    log_info("Fetching latest Foundry MCP server release from GitHub");
    auto r = net::http_get_detailed(foundry_release_url(endpoints.github_api), request_options());
    if (!r) {
        // Once the head is in, any failure belongs to reading the body.
        if (r.error().in_body) return fail("Failed to parse Foundry release metadata: " + r.error().message);
        // A failure before the head arrives, such as a connection error, keeps the transport's own
        // message.
        return fail(r.error().message);
    }
    auto release = github_release_from_text(r->body);
    if (!release) return fail("Failed to parse Foundry release metadata: " + release.error());
    return release;
}

Result<std::string> download_foundry_asset(const std::string& url) {
    auto r = net::http_get_detailed(url, request_options());
    // The status test runs before the body error, so a 404 whose body also failed to read still
    // reports "HTTP 404", while a 2xx reply whose body failed reaches the second check and reports
    // the body error.
    long status = 0;
    if (r) status = r->status;
    else if (r.error().in_body) status = r.error().status;
    else return fail(r.error().message);
    if (status < 200 || status > 299)
        return fail("Failed to download Foundry asset from " + url + " (HTTP " + net::status_text(status) + ").");
    if (!r) return fail(r.error().message);
    return std::move(r->body);
}

}  // namespace brimor
