#pragma once
// Blocking HTTP(S) GET on libcurl, with the body held whole in memory.
//
// What a call does and does not do:
// - redirects are followed, at most `max_redirects` (10); only http and https are allowed, for the
//   first address and for every redirect target;
// - no header of our own: libcurl sends only Host and "Accept: */*"; a User-Agent or anything else
//   is sent only when the caller adds it to `headers` (it is repeated on every redirected request);
// - proxies come from the usual environment variables (libcurl's own rules: http_proxy,
//   HTTPS_PROXY, ALL_PROXY, NO_PROXY);
// - certificates are checked against the system's root certificates;
// - every wait is bounded by `timeout`: connecting, then sending a request until its response head
//   has arrived, then reading the body, which must have arrived whole within `timeout` of the end of
//   the head. A slow but steady body therefore still fails once it takes longer than `timeout`.
//
// Any status is a response, not a failure; the caller examines `status`.
// Failures carry libcurl's error text, or ours for the body time-out (worded like libcurl's).
// Safe to call from several threads at once; each call uses its own handle.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace brimor::net {

struct HttpOptions {
    // Extra request headers, sent as "Name: value".
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{30000};
    long max_redirects = 10;
};

struct HttpResponse {
    long status = 0;
    std::string reason;  // as the server sent it; empty when it sent none (HTTP/2 sends none)
    std::string body;    // raw bytes
    // "404 Not Found": as `status_text(status)`.
    std::string status_text() const;
};

// A failed GET. When the final response's head had arrived before the failure (the body could not
// be read whole), `in_body` is true and `status`/`reason` hold that head, so callers that check the
// status before reading the body can do so.
struct HttpFailure {
    std::string message;
    bool in_body = false;
    long status = 0;
    std::string reason;
};

// The standard reason phrase for a status code ("Not Found" for 404), or "" when it has none.
std::string_view standard_reason(long status);

// "404 Not Found": the code and its standard reason, whatever phrase the server sent (users see
// the same text for the same status); a code without a registered phrase gives only the number.
std::string status_text(long status);

std::expected<HttpResponse, HttpFailure> http_get_detailed(const std::string& url,
                                                           const HttpOptions& options = {});

// As http_get_detailed, keeping only the failure's text.
Result<HttpResponse> http_get(const std::string& url, const HttpOptions& options = {});

}  // namespace brimor::net
