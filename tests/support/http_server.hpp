#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: starts on a free port in its constructor, serves
// from its own thread (one thread per connection), and stops in its destructor.
//
//   brimor::test::HttpServer server;
//   server.route("/dist/node.zip", {.body = zip_bytes});
//   server.route("/old", brimor::test::HttpServer::redirect("/dist/node.zip"));
//   server.route("/slow", {.body = big, .drip_bytes = 1024, .drip_interval = 100ms});
//   server.route("/echo", [](const auto& req) { return HttpServer::Response{.body = req.path}; });
//   auto r = net::http_get(server.url("/old"));
//   EXPECT_FALSE(server.requests()[0].header("User-Agent"));
//
// Routing is by exact path (the query is ignored for routing); unknown paths answer 404. Each
// response is sent with Content-Length and "Connection: close". Requests in absolute form (as sent
// to a proxy) are routed by their path too, so the server can stand in for a proxy.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brimor::test {

class HttpServer {
public:
    struct Request {
        std::string method;
        std::string target;  // as sent: "/a?b=1", or "http://host/a" through a proxy
        std::string path;    // the target's path without the query
        std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
        std::string body;

        // The first header of that name (case-insensitive), or none.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Response {
        int status = 200;
        // None: the standard phrase for the status. Empty: the status line carries no reason.
        std::optional<std::string> reason;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Sent as Content-Length instead of the body's size (a larger one makes a truncated body).
        std::optional<std::size_t> content_length;
        // Wait before sending the head.
        std::chrono::milliseconds head_delay{0};
        // When set, the body is sent drip_bytes at a time with drip_interval between chunks.
        std::size_t drip_bytes = 0;
        std::chrono::milliseconds drip_interval{0};
    };

    using Handler = std::function<Response(const Request&)>;

    HttpServer();  // throws std::runtime_error when it cannot listen
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void route(std::string path, Handler handler);
    void route(std::string path, Response fixed);

    std::uint16_t port() const { return port_; }
    std::string base_url() const;                 // "http://127.0.0.1:PORT"
    std::string url(std::string_view path) const;  // base_url() + path

    // Every request seen so far, in arrival order.
    std::vector<Request> requests() const;
    std::vector<Request> requests_to(std::string_view path) const;

    // Stops accepting, ends slow responses early and joins all threads. Called by the destructor.
    void stop();

    static Response redirect(std::string location, int status = 302);
    static std::string_view standard_reason(int status);

private:
    void accept_loop();
#ifdef _WIN32
    using Socket = std::uintptr_t;  // SOCKET
#else
    using Socket = int;
#endif
    void serve(Socket fd);
    // Sleeps up to d; false when the server is stopping.
    bool pause(std::chrono::milliseconds d);

    Socket listen_fd_ = static_cast<Socket>(-1);
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, Handler, std::less<>> routes_;
    std::vector<Request> seen_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace brimor::test
