#pragma once
// Special files in a file's place, for the tests that every reader and writer refuses them.
// POSIX: a FIFO blocks whoever opens it until its other end is opened: FifoRelease opens both
// ends of its FIFOs again and again once a few seconds have passed, so that code which does
// block fails its test instead of hanging it. Windows: a named pipe (PipeServer) at a path in
// the pipe namespace, and under Wine a device made by the host (make_host_null_device).
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace brimor::test {

// A folder in the pipe namespace (\\.\pipe\brimor-test-N): nothing can be made in it, and a
// path in it names a pipe, which exists only while a server has made it.
inline std::filesystem::path pipe_namespace_folder() {
    std::random_device rd;
    return std::filesystem::path(L"\\\\.\\pipe\\brimor-test-" + std::to_wstring(rd()) + std::to_wstring(rd()));
}

// The server end of a named pipe at `path`, with `instances` instances waiting to be connected
// (each open by a client takes one; an open past them fails as busy). The server never writes,
// so a client that read from the pipe would wait until the server goes; destroying it releases
// such a client.
class PipeServer {
public:
    explicit PipeServer(const std::filesystem::path& path, int instances = 256) {
        // The system reads "/" as "\" in a client's path; the server names the pipe as it is then.
        const std::wstring name = std::filesystem::path(path).make_preferred().native();
        for (int i = 0; i < instances; ++i) {
            HANDLE h = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                          PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) instances_.push_back(h);
        }
    }
    ~PipeServer() {
        for (HANDLE h : instances_) ::CloseHandle(h);
    }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    bool serving() const { return !instances_.empty(); }
    // Whether any client wrote into the pipe (what it wrote stays in the instance unread).
    bool written() const {
        for (HANDLE h : instances_) {
            DWORD available = 0;
            if (::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) && available > 0) return true;
        }
        return false;
    }

private:
    std::vector<HANDLE> instances_;
};

// What answers at `p` when it is opened (FILE_TYPE_DISK, _CHAR, _PIPE), or FILE_TYPE_UNKNOWN
// when nothing does.
inline DWORD file_type(const std::filesystem::path& p) {
    HANDLE h = ::CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
    DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    return type;
}

}  // namespace brimor::test
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

namespace brimor::test {

inline void make_fifo(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    ::mkfifo(p.c_str(), 0600);
}

// A link at `p` to a character device (the null device's numbers: reads as empty, takes every
// write) made at `node`, inside the test's own folder: a reader or writer that went through the
// link could only harm that copy, never the system's /dev/null. False where the system lets no
// device be made or opened there (no privilege, a folder mounted without devices).
inline bool link_to_device(const std::filesystem::path& p, const std::filesystem::path& node) {
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_directories(node.parent_path());
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
    int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    std::filesystem::create_symlink(node, p);
    return true;
}

class FifoRelease {
public:
    explicit FifoRelease(std::vector<std::filesystem::path> fifos, std::chrono::seconds after = std::chrono::seconds(3))
        : fifos_(std::move(fifos)) {
        std::signal(SIGPIPE, SIG_IGN);  // a writer let through meets no reader
        thread_ = std::thread([this, until = std::chrono::steady_clock::now() + after] {
            while (!stop_) {
                if (std::chrono::steady_clock::now() >= until)
                    for (auto& f : fifos_)
                        for (int flags : {O_RDONLY, O_WRONLY}) {
                            int fd = ::open(f.c_str(), flags | O_NONBLOCK);
                            if (fd >= 0) ::close(fd);
                        }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoRelease() {
        stop_ = true;
        thread_.join();
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

private:
    std::vector<std::filesystem::path> fifos_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brimor::test
#endif
