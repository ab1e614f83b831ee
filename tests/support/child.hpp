#pragma once
// For tests that talk to a program they start: the program with its standard output on a pipe,
// ended when the test is done, and a raw TCP connection to a loopback port. Both systems.
#include <cstdint>
#include <string>
#include <vector>

namespace brimor::test {

class Child {
public:
    // Starts `program` with `args` (plain words: no quoting is done on Windows).
    Child(const std::string& program, const std::vector<std::string>& args);
    ~Child();  // ends the program and waits for it
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const;
    // The next line of its standard output, without the line end; "" at the end.
    std::string read_line();

private:
#ifdef _WIN32
    void* process_ = nullptr;
    void* out_ = nullptr;
#else
    int pid_ = -1;
    int out_ = -1;
#endif
};

// HTTP/1.1 as raw bytes to 127.0.0.1:`port`; a missing answer ends a read after 10 s.
class LoopbackConnection {
public:
    explicit LoopbackConnection(unsigned short port);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes);
    // Reads until `marker` has arrived (or the peer stops); returns all that was read.
    std::string read_until(const std::string& marker);

private:
    std::uintptr_t socket_;
    bool connected_ = false;
};

}  // namespace brimor::test
