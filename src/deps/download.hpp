#pragma once
// The installers' one GET of an archive: the body whole in memory, a non-2xx status turned into
// "{lead}{code} {standard reason}" (for example "Failed to download Node.js: HTTP 404 Not Found").
#include <chrono>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor {

// Each wait of a download (the response head, then the whole body) is bounded by this.
inline constexpr std::chrono::milliseconds kDownloadTimeout{30000};

// Client failures are the HTTP client's text. A status outside 200..299 wins over a failure
// while reading that response's body, since the status is examined first.
Result<std::string> download_archive(const std::string& url, std::string_view status_lead,
                                     std::chrono::milliseconds timeout);

}  // namespace brimor
