/*
 * Runs a small HTTP/1.1 test server on a loopback port that the system picks. The constructor
 * binds, listens and starts an acceptor thread. Each accepted connection gets a worker thread: it
 * reads one request, records it in seen_, looks up a handler by exact path in routes_, writes one
 * response with Connection: close and shuts down sending. mu_ guards routes_, seen_ and workers_.
 * stop() sets stopping_, wakes waiters and joins the acceptor before the workers. On POSIX a wake
 * pipe interrupts the acceptor's poll; on Windows it polls in 100 ms steps.
 */
#include "support/http_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brimor::test {

namespace {

// Winsock spells a few of the socket calls differently; the server has no wake pipe there and
// checks for a stop between short waits instead.
#ifdef _WIN32
constexpr int MSG_NOSIGNAL = 0;
// Gives WSAPoll the POSIX poll name, so the shared code below calls one spelling.
int poll(WSAPOLLFD* fds, ULONG n, int timeout) { return ::WSAPoll(fds, n, timeout); }
using pollfd = WSAPOLLFD;
void close_socket(std::uintptr_t s) { ::closesocket(static_cast<SOCKET>(s)); }
std::string socket_error() { return "socket error " + std::to_string(::WSAGetLastError()); }
#else
void close_socket(int s) { ::close(s); }
std::string socket_error() { return std::strerror(errno); }
#endif

// ASCII case-insensitive equality, used for header names.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs from both ends, plus a trailing '\r'.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Partial sends continue from the unsent remainder. On POSIX, MSG_NOSIGNAL makes a closed peer
// give an error instead of SIGPIPE. A result of 0, or an error other than EINTR, gives false.
template <class S>
bool send_all(S fd, std::string_view data) {
    while (!data.empty()) {
        auto n = ::send(fd, data.data(), static_cast<int>(data.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string path_of(std::string_view target) {
    if (auto scheme = target.find("://"); scheme != std::string_view::npos && target.front() != '/') {
        auto slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    return std::string(target.substr(0, target.find('?')));
}

}  // namespace

std::optional<std::string> HttpServer::Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

// Unknown codes give "", so the status line ends with a bare space.
std::string_view HttpServer::standard_reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
    }
}

// The body stays empty; the Content-Length: 0 header is added when the response is written.
HttpServer::Response HttpServer::redirect(std::string location, int status) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

HttpServer::HttpServer() {
#ifdef _WIN32
    // Winsock is started once per process through this static initializer, and its result is
    // remembered.
    static bool ready = [] {
        WSADATA d;
        return ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    if (!ready) throw std::runtime_error("WSAStartup failed");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ == INVALID_SOCKET) throw std::runtime_error("socket: " + socket_error());
#else
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the system picks a free port
    socklen_t len = sizeof addr;
    // The listen backlog is 64. getsockname reads back the port the system chose, since port 0 was
    // asked for.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::string err = socket_error();
        close_socket(listen_fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + err);
    }
    port_ = ntohs(addr.sin_port);
#ifndef _WIN32
    // The wake pipe exists only on POSIX; its write end is what stop() uses to interrupt poll.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
#endif
    // The thread starts last, after port_ and wake_ are set, since accept_loop uses them.
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
    // exchange makes a second call, such as the destructor's after an explicit stop, return at
    // once.
    if (stopping_.exchange(true)) return;
    {
        // The notify is done under mu_, so a pause() between checking stopping_ and waiting cannot
        // miss it.
        std::lock_guard lock(mu_);
        cv_.notify_all();
    }
#ifndef _WIN32
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
#endif
    // The acceptor is joined first. After that no worker can be added, so the swap takes every
    // worker thread.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    // The listen socket is closed only once every thread is done with it.
    close_socket(listen_fd_);
#ifndef _WIN32
    ::close(wake_[0]);
    ::close(wake_[1]);
#endif
}

void HttpServer::route(std::string path, Handler handler) {
    std::lock_guard lock(mu_);
    routes_[std::move(path)] = std::move(handler);
}

// The fixed response is stored in the handler, and a copy of it answers every request.
void HttpServer::route(std::string path, Response fixed) {
    route(std::move(path), [fixed = std::move(fixed)](const Request&) { return fixed; });
}

std::string HttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string HttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

std::vector<HttpServer::Request> HttpServer::requests() const {
    std::lock_guard lock(mu_);
    return seen_;
}

std::vector<HttpServer::Request> HttpServer::requests_to(std::string_view path) const {
    std::lock_guard lock(mu_);
    std::vector<Request> out;
    for (const auto& r : seen_)
        if (r.path == path) out.push_back(r);
    return out;
}

// Returns true if the whole duration passed and false if stop was requested, since wait_for
// returns the predicate's value.
bool HttpServer::pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return !cv_.wait_for(lock, d, [this] { return stopping_.load(); });
}

void HttpServer::accept_loop() {
    for (;;) {
#ifdef _WIN32
        pollfd fds[1] = {{static_cast<SOCKET>(listen_fd_), POLLRDNORM, 0}};
        // Windows has no wake pipe, so it waits at most 100 ms and then checks stopping_.
        if (poll(fds, 1, 100) < 0) return;
        if (stopping_) return;
        if (!(fds[0].revents & POLLRDNORM)) continue;
        SOCKET a = ::accept(static_cast<SOCKET>(listen_fd_), nullptr, nullptr);
        if (a == INVALID_SOCKET) continue;
        Socket fd = a;
#else
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A byte on the wake pipe, or stopping_, ends the loop before any further accept.
        if (stopping_ || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
#endif
        // workers_ grows under mu_; stop() swaps it out under that same lock.
        std::lock_guard lock(mu_);
        workers_.emplace_back([this, fd] {
            serve(fd);
            close_socket(fd);
        });
    }
}

void HttpServer::serve(Socket fd) {
    // Read the head, polling so that stop() is never held up by a silent client.
    std::string buf;
    std::size_t head_end;
    // Waits in 100 ms polls, checking stopping_ between them. Returns true after appending one
    // chunk, and false on stop, an error, or a closed peer.
    auto read_some = [&]() -> bool {
        for (;;) {
            if (stopping_) return false;
#ifdef _WIN32
            pollfd p{static_cast<SOCKET>(fd), POLLRDNORM, 0};
            int r = poll(&p, 1, 100);
#else
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 100);
#endif
            if (r < 0 && errno != EINTR) return false;
            if (r <= 0) continue;
            char chunk[16384];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buf.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    };
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
        // A head that has grown past 1u << 20 bytes (1 MiB) without a blank line drops the
        // connection with no reply.
        if (buf.size() > (1u << 20) || !read_some()) return;
    }

    Request req;
    std::string_view head(buf.data(), head_end);
    auto eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    auto sp1 = line.find(' ');
    // The request line is split at its first two spaces. "GET /a HTTP/1.1" gives method "GET" and
    // target "/a". A line with fewer than two spaces ends serving.
    auto sp2 = line.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    req.path = path_of(req.target);
    std::size_t content_length = 0;
    // Walks each header line after the request line and skips any without a colon. If
    // Content-Length appears more than once, the last one wins; a non-numeric value gives 0.
    while (eol != std::string_view::npos) {
        std::size_t start = eol + 2;
        eol = head.find("\r\n", start);
        std::string_view h = head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
        auto colon = h.find(':');
        if (colon == std::string_view::npos) continue;
        req.headers.emplace_back(std::string(trim(h.substr(0, colon))), std::string(trim(h.substr(colon + 1))));
        if (iequals(req.headers.back().first, "Content-Length"))
            content_length = std::strtoull(req.headers.back().second.c_str(), nullptr, 10);
    }
    // Drops the head and the 4-byte blank line; what remains is the start of the body.
    buf.erase(0, head_end + 4);
    while (buf.size() < content_length)
        if (!read_some()) return;
    // Bytes beyond content_length are not kept.
    req.body = buf.substr(0, content_length);

    Handler handler;
    {
        std::lock_guard lock(mu_);
        // A request is recorded before any handler runs, so requests that got 404 also show up in
        // requests().
        seen_.push_back(req);
        if (auto it = routes_.find(req.path); it != routes_.end()) handler = it->second;
    }
    Response res;
    // The handler runs without mu_ held, so it can call requests() or route().
    if (handler) {
        res = handler(req);
    } else {
        res.status = 404;
        res.body = "no route for " + req.path;
    }

    // head_delay holds back the whole response. A stop during the wait closes the connection with
    // no reply.
    if (res.head_delay.count() > 0 && !pause(res.head_delay)) return;
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " ";
    out += res.reason ? *res.reason : std::string(standard_reason(res.status));
    out += "\r\n";
    bool has_length = false;
    for (const auto& [k, v] : res.headers) {
        has_length |= iequals(k, "Content-Length");
        out += k + ": " + v + "\r\n";
    }
    // Added only if the handler set no Content-Length. content_length lets the header disagree
    // with the body: body "abc" with content_length 10 announces 10 but sends 3 bytes.
    if (!has_length) out += "Content-Length: " + std::to_string(res.content_length.value_or(res.body.size())) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // With dripping, the head goes out first and then the body in drip_bytes pieces. A 10-byte
    // body with drip_bytes 4 is sent as 4, 4 and 2 bytes, with two pauses between them.
    if (res.drip_bytes == 0) {
        out += res.body;
        send_all(fd, out);
    } else {
        if (!send_all(fd, out)) return;
        std::string_view body = res.body;
        while (!body.empty()) {
            std::size_t n = std::min(res.drip_bytes, body.size());
            if (!send_all(fd, body.substr(0, n))) return;
            body.remove_prefix(n);
            if (!body.empty() && !pause(res.drip_interval)) return;
        }
    }
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(fd), SD_SEND);
#else
    ::shutdown(fd, SHUT_WR);
#endif
}

}  // namespace brimor::test
