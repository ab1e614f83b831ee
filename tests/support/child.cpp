#include "support/child.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace brimor::test {

#ifdef _WIN32

namespace {
// The first call only measures the wide length; the second fills a string of that size.
std::wstring widen(const std::string& s) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    // The pipe handles are made inheritable through sa. On failure the constructor returns early,
    // and process_ stays null, so started() is false.
    if (!::CreatePipe(&read_end, &write_end, &sa, 0)) return;
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // The program is quoted as one word, and the args are joined with single spaces and no
    // quoting.
    std::wstring cmd = L"\"" + widen(program) + L"\"";
    for (auto& a : args) cmd += L" " + widen(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = write_end;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        out_ = read_end;
    } else {
        ::CloseHandle(read_end);
    }
    ::CloseHandle(write_end);
}

Child::~Child() {
    if (process_) {
        ::TerminateProcess(process_, 1);
        ::WaitForSingleObject(process_, INFINITE);
        ::CloseHandle(process_);
    }
    if (out_) ::CloseHandle(out_);
}

bool Child::started() const { return process_ != nullptr; }

std::string Child::read_line() {
    std::string line;
    char c;
    DWORD n = 0;
    while (out_ && ::ReadFile(out_, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
    // Removes the '\r' of a CRLF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

LoopbackConnection::LoopbackConnection(unsigned short port) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    socket_ = static_cast<std::uintptr_t>(s);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Windows takes the receive limit as a DWORD in milliseconds; 10000 is 10 s.
    DWORD limit = 10000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

LoopbackConnection::~LoopbackConnection() {
    ::closesocket(static_cast<SOCKET>(socket_));
    ::WSACleanup();
}

bool LoopbackConnection::send(const std::string& bytes) {
    // One send call: true only if it took every byte at once.
    return ::send(static_cast<SOCKET>(socket_), bytes.data(), static_cast<int>(bytes.size()), 0) ==
           static_cast<int>(bytes.size());
}

std::string LoopbackConnection::read_until(const std::string& marker) {
    std::string got;
    char buf[4096];
    // The whole buffer is searched each time, so a marker split across two chunks is still found.
    while (got.find(marker) == std::string::npos) {
        int n = ::recv(static_cast<SOCKET>(socket_), buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

#else

Child::Child(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // argv is built before fork; its pointers refer into program and args, which stay alive
    // through execv in the child.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    // In the child, the write end becomes fd 1 and both pipe fds are closed. execv does no PATH
    // search, so program must be a path. If exec fails, _exit(127) closes the write end, and the
    // parent's read_line sees the end at once.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // fork failed: the read end is closed and pid_ stays -1, so started() is false.
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    out_ = fds[0];
}

Child::~Child() {
    // SIGTERM ends the program, and waitpid reaps it before the pipe is closed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool Child::started() const { return pid_ > 0; }

std::string Child::read_line() {
    std::string line;
    char c;
    while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

LoopbackConnection::LoopbackConnection(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    socket_ = static_cast<std::uintptr_t>(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // The POSIX receive limit is a timeval of 10 seconds.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

LoopbackConnection::~LoopbackConnection() { ::close(static_cast<int>(socket_)); }

bool LoopbackConnection::send(const std::string& bytes) {
    // A single write: true only when every byte was written in that call.
    return ::write(static_cast<int>(socket_), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string LoopbackConnection::read_until(const std::string& marker) {
    std::string got;
    char buf[4096];
    while (got.find(marker) == std::string::npos) {
        ssize_t n = ::read(static_cast<int>(socket_), buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

#endif

}  // namespace brimor::test
