// brimor-testhost serve [--port N] [--request-timeout MS]: the page from the compiled-in asset
// table on 127.0.0.1, with the bridge over fetch and server-sent events instead of the web view's
// message channel (the protocol: shell/channel.hpp).
// Both endpoints answer 403 to anyone but the served page: an invoke must carry the page's own
// Origin (a browser sends it with every POST); the stream, which a same-origin EventSource asks
// for without an Origin, must name the page's own Host and no other Origin. Other local pages and
// rebound host names can then neither run commands nor read answers and progress.
// A request is judged from its head before its body is read; heads and bodies are bounded, a
// request that does not arrive in time is given up, and a connection whose body is not read is
// closed after its answer, so that no body is ever taken for the next request. For the same
// reason a body is framed by Content-Length alone: a request with a transfer coding (which the
// page never sends) is answered 501, one whose lengths disagree 400, and both are closed.
// Calls are queued on the main thread's UI queue in arrival order (the bridge sends them one
// after another), so synchronous commands run one at a time in call order and tasks go to the
// pools, as in the desktop shell.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/text.hpp"
#include "json/json.hpp"
#include "shell/asset_table.hpp"
#include "shell/channel.hpp"
#include "testhost/modes.hpp"

namespace brimor::testhost {

namespace {

using asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// One open event stream. Writes are queued and sent one after another on the network thread.
struct EventClient : std::enable_shared_from_this<EventClient> {
    explicit EventClient(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::deque<std::string> outbox;
    bool writing = false;

    void send(std::string frame) {
        outbox.push_back(std::move(frame));
        if (!writing) write_next();
    }
    void write_next() {
        if (outbox.empty()) {
            writing = false;
            return;
        }
        writing = true;
        asio::async_write(socket, asio::buffer(outbox.front()),
                          [self = shared_from_this()](std::error_code ec, std::size_t) {
                              if (ec) return;
                              self->outbox.pop_front();
                              self->write_next();
                          });
    }
};

std::string sse_frame(std::string_view event, const nlohmann::json& data) {
    return "event: " + std::string(event) + "\ndata: " + shell::payload_text(data) + "\n\n";
}

class Server;

// The handle the commands are given: the console app's UI queue and endpoints, and events sent
// to every open page as well as to the console app's events file.
class ServeApp : public AppHandle {
public:
    ServeApp(std::shared_ptr<ConsoleApp> console, Server* server) : console_(std::move(console)), server_(server) {}
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void run_on_ui(std::function<void()> fn) override { console_->run_on_ui(std::move(fn)); }
    const Endpoints& endpoints() const override { return console_->endpoints(); }
    Result<std::filesystem::path> app_data_dir() const override { return console_->app_data_dir(); }

private:
    std::shared_ptr<ConsoleApp> console_;
    Server* server_;
};

// The page's requests are a few kilobytes; its calls carry their arguments.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 32 * 1024 * 1024;

struct Request {
    std::string method, path;
    std::map<std::string, std::string> headers;  // names lowercased; a repeated field as one list
    std::string body;
};

std::string response(int status, std::string_view reason, std::string_view type, const std::string& body,
                     bool close = false) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    if (!type.empty()) r += "Content-Type: " + std::string(type) + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\nCache-Control: no-store\r\n";
    if (close) r += "Connection: close\r\n";
    r += "\r\n";
    r += body;
    return r;
}

std::string plain(int status, std::string_view reason, std::string_view text, bool close = false) {
    return response(status, reason, "text/plain", std::string(text), close);
}

// Content-Length: digits only, or a list of such values that all agree (a repeated field, which
// a recipient may take as one value). None when it is malformed or its values differ; SIZE_MAX
// when it is beyond any bound.
std::optional<std::size_t> content_length(const Request& req) {
    auto it = req.headers.find("content-length");
    if (it == req.headers.end()) return 0;
    std::optional<std::size_t> length;
    std::string_view rest = it->second;
    for (bool more = true; more;) {
        auto comma = rest.find(',');
        more = comma != std::string_view::npos;
        std::string_view v = rest.substr(0, comma);
        if (more) rest.remove_prefix(comma + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        std::size_t n = 0;
        if (std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc::result_out_of_range) n = SIZE_MAX;
        if (length && *length != n) return std::nullopt;
        length = n;
    }
    return length;
}

// One accepted connection and the deadline of the request being read on it. A deadline that
// passes cancels the read; a stale one (the read ended first) does nothing.
struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
    tcp::socket socket;
    asio::steady_timer timer;
    unsigned generation = 0;
    bool expired = false;

    void arm(std::chrono::milliseconds after) {
        unsigned armed = ++generation;
        expired = false;
        timer.expires_after(after);
        timer.async_wait([self = shared_from_this(), armed](std::error_code ec) {
            if (ec || armed != self->generation) return;
            self->expired = true;
            std::error_code ignored;
            self->socket.cancel(ignored);
        });
    }
    void disarm() {
        ++generation;
        timer.cancel();
    }
};

// index.html with the bridge and the link handlers ahead of every page script.
std::string inject_scripts(std::string html) {
    std::string scripts = "<script>" + shell::bridge_script("http") + "</script><script>" +
                          std::string(shell::link_handlers_script()) + "</script>";
    auto at = ascii_lower(html).find("<head>");
    if (at == std::string::npos) return scripts + html;
    html.insert(at + 6, scripts);
    return html;
}

class Server {
public:
    Server(std::shared_ptr<ConsoleApp> console, unsigned short port, std::chrono::milliseconds request_timeout)
        : request_timeout_(request_timeout),
          console_(console),
          app_(std::make_shared<ServeApp>(console, this)),
          acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)) {}

    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string origin() const { return "http://" + host(); }

    void start() {
        asio::co_spawn(io_, accept_loop(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }

    // From any thread.
    void broadcast(std::string frame) {
        asio::post(io_, [this, frame = std::move(frame)] {
            for (auto& [id, c] : clients_) c->send(frame);
        });
    }
    void send_to(std::string client, std::string frame) {
        asio::post(io_, [this, client = std::move(client), frame = std::move(frame)] {
            if (auto it = clients_.find(client); it != clients_.end()) it->second->send(frame);
        });
    }

private:
    awaitable<void> accept_loop() {
        asio::steady_timer pause(io_);
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(as_tuple);
            if (ec == asio::error::operation_aborted) co_return;
            if (ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system ||
                ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
                // The waiting connection stays in the backlog and the socket stays readable:
                // trying again at once would spin until a descriptor is free.
                pause.expires_after(std::chrono::milliseconds(100));
                co_await pause.async_wait(as_tuple);
                continue;
            }
            if (ec) continue;
            asio::co_spawn(io_, session(std::make_shared<Connection>(std::move(socket))), asio::detached);
        }
    }

    // The head of the next request, parsed; the bytes after it stay in `buf`. None when the peer
    // has gone, timed out or sent what is not a request; `answer` then holds what to tell it.
    awaitable<std::optional<Request>> read_head(Connection& c, std::string& buf, std::string& answer) {
        c.arm(request_timeout_);
        auto [ec, n] =
            co_await asio::async_read_until(c.socket, asio::dynamic_buffer(buf, kMaxHead), "\r\n\r\n", as_tuple);
        c.disarm();
        if (ec == asio::error::not_found)
            answer = plain(431, "Request Header Fields Too Large", "Request header too large", true);
        else if (ec && c.expired && !buf.empty()) answer = plain(408, "Request Timeout", "Request timeout", true);
        if (ec) co_return std::nullopt;
        std::string head = buf.substr(0, n);
        buf.erase(0, n);
        Request r;
        auto line_end = head.find("\r\n");
        std::string line = head.substr(0, line_end);
        auto sp1 = line.find(' '), sp2 = line.rfind(' ');
        if (sp1 == std::string::npos || sp2 <= sp1) co_return std::nullopt;
        r.method = line.substr(0, sp1);
        r.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
        if (auto q = r.path.find_first_of("?#"); q != std::string::npos) r.path.resize(q);
        for (std::size_t pos = line_end + 2; pos < head.size();) {
            auto end = head.find("\r\n", pos);
            if (end == std::string::npos || end == pos) break;
            auto h = head.substr(pos, end - pos);
            if (auto colon = h.find(':'); colon != std::string::npos) {
                auto v = h.substr(colon + 1);
                while (!v.empty() && v.front() == ' ') v.erase(0, 1);
                auto [at, fresh] = r.headers.try_emplace(ascii_lower(h.substr(0, colon)), v);
                if (!fresh) at->second += ", " + v;
            }
            pos = end + 2;
        }
        co_return r;
    }

    // The body of `length` bytes into r.body, within the same deadline as a head.
    awaitable<bool> read_body(Connection& c, std::string& buf, std::size_t length, Request& r, std::string& answer) {
        if (buf.size() < length) {
            c.arm(request_timeout_);
            auto [ec, m] = co_await asio::async_read(c.socket, asio::dynamic_buffer(buf),
                                                     asio::transfer_exactly(length - buf.size()), as_tuple);
            c.disarm();
            if (ec) {
                if (c.expired) answer = plain(408, "Request Timeout", "Request timeout", true);
                co_return false;
            }
        }
        r.body = buf.substr(0, length);
        buf.erase(0, length);
        co_return true;
    }

    // Sends a last answer, then takes in (and drops) what the peer still sends for a moment, so
    // that closing with unread bytes does not reset the connection before the answer is read.
    static awaitable<void> answer_and_close(Connection& c, const std::string& out) {
        auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(out), as_tuple);
        if (ec) co_return;
        std::error_code ignored;
        c.socket.shutdown(tcp::socket::shutdown_send, ignored);
        std::array<char, 4096> sink;
        c.arm(std::chrono::milliseconds(1000));
        for (;;) {
            auto [ec2, m] = co_await c.socket.async_read_some(asio::buffer(sink), as_tuple);
            if (ec2) break;
        }
        c.disarm();
    }

    awaitable<void> session(std::shared_ptr<Connection> conn) {
        std::string buf;
        for (;;) {
            std::string last;  // an answer after which the connection is closed
            auto req = co_await read_head(*conn, buf, last);
            if (!req) {
                if (!last.empty()) co_await answer_and_close(*conn, last);
                co_return;
            }
            if (req->headers.contains("transfer-encoding")) {
                co_await answer_and_close(*conn, plain(501, "Not Implemented", "Transfer-Encoding is not supported", true));
                co_return;
            }
            auto length = content_length(*req);
            if (!length) {
                co_await answer_and_close(*conn, plain(400, "Bad Request", "Invalid Content-Length", true));
                co_return;
            }
            // Only a call has a body to read; any other request's body is left unread, and its
            // connection is closed after the answer.
            bool close = *length > 0;
            std::string out;
            if (req->method == "GET" && req->path == "/__brimor/events") {
                if (may_listen(*req)) {
                    open_event_stream(std::move(conn->socket));
                    co_return;
                }
                out = forbidden(close);
            } else if (req->method == "POST" && req->path == "/__brimor/invoke") {
                if (header(*req, "origin") != origin()) {
                    out = forbidden(close);
                } else if (*length > kMaxBody) {
                    out = plain(413, "Payload Too Large", "Request body too large", close);
                } else if (co_await read_body(*conn, buf, *length, *req, last)) {
                    close = false;
                    out = invoke(*req);
                } else {
                    if (!last.empty()) co_await answer_and_close(*conn, last);
                    co_return;
                }
            } else if (req->method == "GET") {
                out = asset(req->path, close);
            } else {
                out = plain(405, "Method Not Allowed", "Method not allowed", close);
            }
            if (close) {
                co_await answer_and_close(*conn, out);
                co_return;
            }
            auto [ec, n] = co_await asio::async_write(conn->socket, asio::buffer(out), as_tuple);
            if (ec) co_return;
        }
    }

    std::string asset(std::string path, bool close) {
        if (path == "/") path = "/index.html";
        auto a = shell::find_asset(path);
        if (!a) return response(404, "Not Found", "text/plain", "Not found", close);
        if (path == "/index.html") a->bytes = inject_scripts(std::move(a->bytes));
        return response(200, "OK", a->content_type, a->bytes, close);
    }

    void open_event_stream(tcp::socket socket) {
        auto client = std::make_shared<EventClient>(std::move(socket));
        std::string id = std::to_string(++next_client_);
        clients_[id] = client;
        client->send(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n");
        client->send(sse_frame("hello", {{"client", id}}));
        // The page never writes on this stream: a completed read means it has gone.
        auto sink = std::make_shared<std::array<char, 256>>();
        auto watch = std::make_shared<std::function<void()>>();
        *watch = [this, id, client, sink, watch] {
            client->socket.async_read_some(asio::buffer(*sink), [this, id, watch](std::error_code ec, std::size_t) {
                if (ec) {
                    clients_.erase(id);
                    *watch = nullptr;  // breaks the self-reference
                    return;
                }
                (*watch)();
            });
        };
        (*watch)();
    }

    static std::optional<std::string> header(const Request& req, const std::string& name) {
        auto it = req.headers.find(name);
        if (it == req.headers.end()) return std::nullopt;
        return it->second;
    }
    static std::string forbidden(bool close) { return response(403, "Forbidden", "text/plain", "Forbidden", close); }

    bool may_listen(const Request& req) const {
        auto origin_header = header(req, "origin");
        return header(req, "host") == host() && (!origin_header || *origin_header == origin());
    }

    // Its Origin was judged from the head.
    std::string invoke(const Request& req) {
        auto envelope = shell::parse_envelope(req.body);
        if (!envelope && !envelope.error().id) return response(400, "Bad Request", "text/plain", envelope.error().reason);
        auto parsed = json::parse(req.body);
        auto client = parsed->find("client");
        if (client == parsed->end() || !client->is_string() || !clients_.contains(client->get<std::string>()))
            return response(409, "Conflict", "text/plain", "unknown event stream");
        std::string client_id = client->get<std::string>();
        std::string id = envelope ? envelope->id : *envelope.error().id;
        ReplyChannel reply = [this, client_id, id](Result<std::string> answer) {
            nlohmann::json m = {{"id", id}, {"ok", answer.has_value()}, {"text", answer ? *answer : answer.error()}};
            send_to(client_id, sse_frame("resolve", m));
        };
        if (!envelope) {
            // Answered in call order, like every call.
            console_->run_on_ui([reply = std::move(reply), why = envelope.error().reason] { reply(fail(why)); });
            return response(204, "No Content", "", "");
        }
        console_->run_on_ui([app = app_, cmd = std::move(envelope->cmd), args = std::move(envelope->args),
                             reply = std::move(reply)]() mutable {
            shell::route_call(std::move(cmd), std::move(args), app, std::move(reply));
        });
        return response(204, "No Content", "", "");
    }

    std::chrono::milliseconds request_timeout_;
    std::shared_ptr<ConsoleApp> console_;
    std::shared_ptr<ServeApp> app_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::map<std::string, std::shared_ptr<EventClient>> clients_;  // network thread only
    unsigned long next_client_ = 0;
};

void ServeApp::emit(std::string_view event, const nlohmann::json& payload) {
    console_->emit(event, payload);
    server_->broadcast(sse_frame("emit", {{"name", std::string(event)}, {"text", shell::payload_text(payload)}}));
}

}  // namespace

int serve(const std::shared_ptr<ConsoleApp>& app, const std::vector<std::string>& args) {
    unsigned short port = 0;
    // How long a request may take to arrive, from when the connection waits for it.
    std::chrono::milliseconds request_timeout(30000);
    auto number = [](const std::string& text, unsigned long max) -> std::optional<unsigned long> {
        unsigned long n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n > max) return std::nullopt;
        return n;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<unsigned long> n;
        if (i + 1 < args.size()) n = number(args[i + 1], args[i] == "--port" ? 65535 : 86400000);
        if (args[i] == "--port" && n) {
            port = static_cast<unsigned short>(*n);
        } else if (args[i] == "--request-timeout" && n && *n > 0) {
            request_timeout = std::chrono::milliseconds(*n);
        } else {
            std::cerr << "usage: brimor-testhost serve [--port N] [--request-timeout MS]\n";
            return 2;
        }
        ++i;
    }
    std::unique_ptr<Server> server;
    try {
        server = std::make_unique<Server>(app, port, request_timeout);
    } catch (const std::exception& e) {
        std::cerr << "serve: cannot listen on 127.0.0.1: " << e.what() << "\n";
        return 1;
    }
    server->start();
    std::cout << "http://127.0.0.1:" << server->port() << "/" << std::endl;
    app->run_ui_until([] { return false; });
    return 0;
}

}  // namespace brimor::testhost
