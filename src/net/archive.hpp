#pragma once
// What the zip and tar readers share: the sink that streamed entry data goes to, and the libarchive
// engine both are built on (internal; use ZipReader or TarReader).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor::net {

// Receives an entry's data chunk by chunk, in order. A failure stops the read and is returned
// unchanged by it. The chunk is valid only during the call.
using DataSink = std::function<Status(std::string_view chunk)>;

namespace detail {

enum class ArchiveKind { zip, tar_gz };

struct RawEntry {
    std::string path;  // UTF-8 when the archive's name is valid text, else the stored bytes
    unsigned filetype = 0;  // AE_IF* of libarchive
    bool hardlink = false;
    std::optional<std::uint64_t> size;
};

class ArchiveEngine {
public:
    // `bytes` must stay alive and unchanged for the engine's whole life.
    static Result<ArchiveEngine> open(std::string_view bytes, ArchiveKind kind);
    ArchiveEngine(ArchiveEngine&&) noexcept;
    ArchiveEngine& operator=(ArchiveEngine&&) noexcept;
    ~ArchiveEngine();

    Result<std::optional<RawEntry>> next();
    Result<std::string> read_all();
    Status read_to(const DataSink& sink);

private:
    struct State;
    explicit ArchiveEngine(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

}  // namespace detail
}  // namespace brimor::net
