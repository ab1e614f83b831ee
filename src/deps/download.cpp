/*
 * Performs one GET with the given timeout and answers the whole body. Otherwise it answers a
 * failure text built from the status or from the client's message.
 */
#include "deps/download.hpp"

#include "net/http.hpp"

namespace brimor {

namespace {
bool is_success(long status) { return status >= 200 && status <= 299; }
}  // namespace

Result<std::string> download_archive(const std::string& url, std::string_view status_lead,
                                     std::chrono::milliseconds timeout) {
    net::HttpOptions opt;
    opt.timeout = timeout;
    auto r = net::http_get_detailed(url, opt);
    if (!r) {
        // A body read that failed after a non-2xx head still answers the lead with the status
        // text, not the read error.
        if (r.error().in_body && !is_success(r.error().status))
            return fail(std::string(status_lead) + net::status_text(r.error().status));
        return fail(std::move(r.error().message));
    }
    if (!is_success(r->status)) return fail(std::string(status_lead) + r->status_text());
    return std::move(r->body);
}

}  // namespace brimor
