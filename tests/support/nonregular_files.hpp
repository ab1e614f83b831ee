#pragma once
// Special files in a file's place (POSIX), for the tests that every reader and writer refuses
// them. A FIFO blocks whoever opens it until its other end is opened: FifoRelease opens both
// ends of its FIFOs again and again once a few seconds have passed, so that code which does
// block fails its test instead of hanging it.
#ifndef _WIN32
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
