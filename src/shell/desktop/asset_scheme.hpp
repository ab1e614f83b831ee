#pragma once
// The compiled-in page served under the asset scheme (brimor://app) to the web view. One file per
// web-view engine implements it; CMake picks the one the program is built with.
class wxWebView;

namespace brimor::shell {

// Registers the scheme for `view`, before its first page load. A path that is not a key of the
// asset table gets a 404 response where the engine allows one, else a failed load.
void register_asset_scheme(wxWebView& view);

}  // namespace brimor::shell
