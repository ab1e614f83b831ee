// libcurl's own time-outs bound either the connect or the whole transfer; the body bound we need
// ("the whole body within the time-out of the end of the head") is enforced from the progress
// callback instead, which libcurl calls at least once a second even while no data flows. Each
// request a transfer sends (the first and every redirect) restarts the bound at the moment
// libcurl is about to send it (CURLOPT_PREREQFUNCTION); the end of each response head restarts it
// for that response's body.
#include "net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <type_traits>

#include "net/libraries.hpp"
#include "net/openssl_thread.hpp"

namespace brimor::net {

namespace {

using Clock = std::chrono::steady_clock;

void global_init_once(const detail::CurlApi& api) {
    static std::once_flag once;
    // Never cleaned up: other threads may still be inside a transfer when the process ends.
    std::call_once(once, [&api] { api.global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_followed_redirect(long status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

struct Transfer {
    const detail::CurlApi* api = nullptr;
    CURL* curl = nullptr;
    std::chrono::milliseconds timeout{};
    Clock::time_point phase_start;
    std::string body;

    // The response head being read, or the last one read.
    long status = 0;
    std::string reason;
    bool has_location = false;
    bool head_done = false;

    bool timed_out = false;
    std::string callback_error;  // a failure inside one of our callbacks

    void restart_bound() { phase_start = Clock::now(); }
};

// Parses "HTTP/1.1 404 Not Found" (the line without its CRLF).
void parse_status_line(std::string_view line, Transfer& t) {
    t.status = 0;
    t.reason.clear();
    auto sp = line.find(' ');
    if (sp == std::string_view::npos) return;
    std::string_view rest = line.substr(sp + 1);
    std::size_t i = 0;
    long code = 0;
    while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9') code = code * 10 + (rest[i++] - '0');
    t.status = code;
    if (i < rest.size() && rest[i] == ' ') t.reason = std::string(rest.substr(i + 1));
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    try {
        if (line.starts_with("HTTP/")) {
            // A new response: a redirect's or an interim one's data must not leak into the result.
            parse_status_line(line, t);
            t.has_location = false;
            t.head_done = false;
            t.body.clear();
        } else if (line.empty()) {
            if (t.status >= 200) {
                t.head_done = true;
                t.restart_bound();
            }
        } else if (line.size() > 9 && t.api->strnequal(line.data(), "location:", 9)) {
            t.has_location = true;
        }
    } catch (const std::bad_alloc&) {
        t.callback_error = "Out of memory while reading the response head.";
        return 0;
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    try {
        if (t.body.empty()) {
            curl_off_t length = -1;
            if (t.api->get_offset(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0) {
                // Capped: the announced length is the server's word, not a promise.
                constexpr curl_off_t cap = 256 << 20;
                t.body.reserve(static_cast<std::size_t>(std::min(length, cap)));
            }
        }
        t.body.append(data, n);
    } catch (const std::bad_alloc&) {
        t.callback_error = "Out of memory while receiving the response body.";
        return 0;
    }
    return n;
}

int on_prereq(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->restart_bound();
    return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (Clock::now() - t.phase_start > t.timeout) {
        t.timed_out = true;
        return 1;
    }
    return 0;
}

// libcurl reads each callback option as its own function type.
static_assert(std::is_same_v<decltype(&on_header), curl_write_callback>);
static_assert(std::is_same_v<decltype(&on_body), curl_write_callback>);
static_assert(std::is_same_v<decltype(&on_prereq), curl_prereq_callback>);
static_assert(std::is_same_v<decltype(&on_progress), curl_xferinfo_callback>);

// Worded as libcurl words its own CURLE_OPERATION_TIMEDOUT.
std::string timeout_message(const Transfer& t) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.phase_start);
    std::size_t received = t.head_done ? t.body.size() : 0;
    curl_off_t length = -1;
    if (t.head_done && t.api->get_offset(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0)
        return "Operation timed out after " + std::to_string(elapsed.count()) + " milliseconds with " +
               std::to_string(received) + " out of " + std::to_string(length) + " bytes received";
    return "Operation timed out after " + std::to_string(elapsed.count()) + " milliseconds with " +
           std::to_string(received) + " bytes received";
}

struct CurlHandle {
    explicit CurlHandle(const detail::CurlApi& a) : api(a), p(a.easy_init()) {}
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    const detail::CurlApi& api;
    CURL* p;
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        api.slist_free_all(headers);
        if (p) api.easy_cleanup(p);
    }
};

std::unexpected<HttpFailure> make_failure(std::string message) {
    HttpFailure f;
    f.message = std::move(message);
    return std::unexpected(std::move(f));
}

}  // namespace

std::string_view standard_reason(long status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
    }
}

std::string status_text(long status) {
    auto reason = standard_reason(status);
    std::string text = std::to_string(status);
    if (!reason.empty()) {
        text += ' ';
        text += reason;
    }
    return text;
}

std::string HttpResponse::status_text() const { return net::status_text(status); }

std::expected<HttpResponse, HttpFailure> http_get_detailed(const std::string& url, const HttpOptions& options) {
    detail::ReleaseOpensslThreadState release;  // runs after the handle is gone
    auto loaded = detail::curl_api();
    if (!loaded) return make_failure(std::move(loaded.error()));
    const detail::CurlApi& api = **loaded;
    global_init_once(api);
    CurlHandle h(api);
    if (!h.p) return make_failure("Could not create an HTTP client.");

    Transfer t;
    t.api = &api;
    t.curl = h.p;
    t.timeout = options.timeout;
    t.restart_bound();

    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = h.p;
    api.set_pointer(c, CURLOPT_ERRORBUFFER, errbuf);
    api.set_text(c, CURLOPT_URL, url.c_str());
    api.set_long(c, CURLOPT_HTTPGET, 1L);
    // Never a local file or another scheme, also not through a redirect from a server.
    api.set_text(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.set_text(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.set_long(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.set_long(c, CURLOPT_MAXREDIRS, options.max_redirects);
    api.set_long(c, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
    api.set_long(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // The system's root certificates: the Windows store on Windows, the CA bundle elsewhere
    // (libcurl ignores this flag where no native store exists and keeps its default bundle).
    api.set_long(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    api.set_callback(c, CURLOPT_HEADERFUNCTION, on_header);
    api.set_pointer(c, CURLOPT_HEADERDATA, &t);
    api.set_callback(c, CURLOPT_WRITEFUNCTION, on_body);
    api.set_pointer(c, CURLOPT_WRITEDATA, &t);
    api.set_callback(c, CURLOPT_PREREQFUNCTION, on_prereq);
    api.set_pointer(c, CURLOPT_PREREQDATA, &t);
    api.set_callback(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    api.set_pointer(c, CURLOPT_XFERINFODATA, &t);
    api.set_long(c, CURLOPT_NOPROGRESS, 0L);

    for (const auto& [name, value] : options.headers) {
        // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* next = api.slist_append(h.headers, line.c_str());
        if (!next) return make_failure("Out of memory while building the request.");
        h.headers = next;
    }
    if (h.headers) api.set_list(c, CURLOPT_HTTPHEADER, h.headers);

    CURLcode rc = api.easy_perform(c);
    if (rc != CURLE_OK) {
        HttpFailure f;
        if (t.timed_out)
            f.message = timeout_message(t);
        else if (!t.callback_error.empty())
            f.message = t.callback_error;
        else if (errbuf[0])
            f.message = errbuf;
        else
            f.message = api.easy_strerror(rc);
        if (t.head_done && !(is_followed_redirect(t.status) && t.has_location)) {
            f.in_body = true;
            f.status = t.status;
            f.reason = std::move(t.reason);
        }
        return std::unexpected(std::move(f));
    }

    HttpResponse r;
    long code = 0;
    api.get_long(c, CURLINFO_RESPONSE_CODE, &code);
    r.status = code;
    if (code == t.status) r.reason = std::move(t.reason);
    r.body = std::move(t.body);
    return r;
}

Result<HttpResponse> http_get(const std::string& url, const HttpOptions& options) {
    auto r = http_get_detailed(url, options);
    if (!r) return fail(std::move(r.error().message));
    return std::move(*r);
}

}  // namespace brimor::net
