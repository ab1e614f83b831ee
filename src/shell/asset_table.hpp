#pragma once
// The page, compiled in: the build output of ui/ as a read-only table from asset path to
// Brotli-compressed bytes, decompressed on each request. Shared by the desktop shell and the
// test host; safe to read from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimor::shell {

struct Asset {
    std::string bytes;              // decompressed
    std::string_view content_type;  // from the key's extension
};

// The asset stored under `path` (a key such as "/index.html"), or none for any other path.
std::optional<Asset> find_asset(std::string_view path);

// Every key, in byte order.
std::vector<std::string_view> asset_keys();

// The content type for a path's extension (text/html, text/javascript, text/css, image/png,
// image/svg+xml, font/woff2, ...); application/octet-stream for an unknown extension.
std::string_view content_type_for(std::string_view path);

// The content-security policy the desktop shell sends with every asset: everything from the
// page's own scheme, nothing from elsewhere, no inline script or style, no eval (the shell runs
// its own scripts through the engine, which the policy does not govern).
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'none'; script-src brimor:; style-src brimor:; img-src brimor:; font-src brimor:; "
    "connect-src brimor:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The scripts injected into every page load: the bridge (for the "desktop" or "http"
// transport) and the external-link handlers.
std::string bridge_script(std::string_view transport);
std::string_view link_handlers_script();

}  // namespace brimor::shell
