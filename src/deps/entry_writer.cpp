#include "deps/entry_writer.hpp"

#include "os/fs.hpp"

namespace brimor {

namespace {

// Writes each decoded chunk as it comes: the first creates (truncates) the file, later ones are
// appended. Nothing is buffered, so memory stays flat and no data is copied on our side.
class ChunkWriter {
public:
    explicit ChunkWriter(const std::filesystem::path& file) : file_(file) {}

    Status add(std::string_view chunk) {
        if (chunk.empty()) return {};
        Status s = started_ ? os::append_once(file_, chunk) : os::write_file(file_, chunk);
        if (!s) return s;
        appended_ = appended_ || started_;
        started_ = true;
        written_ += chunk.size();
        return {};
    }

    Status finish() {
        if (!started_) return os::write_file(file_, {});
        if (appended_) {
            // An append is a single write; a short one (a full disk) must not pass as success.
            auto m = os::metadata(file_);
            if (!m) return fail(m.error());
            if (m->len != written_)
                return fail("Failed to write " + os::display(file_) + ": only " + std::to_string(m->len) + " of " +
                            std::to_string(written_) + " bytes were written.");
        }
        return {};
    }

    bool started() const { return started_; }

private:
    const std::filesystem::path& file_;
    bool started_ = false;   // the file has been created (truncated)
    bool appended_ = false;  // later chunks went out as appends
    std::uint64_t written_ = 0;
};

}  // namespace

Status write_zip_entry_to_file(net::ZipReader& zip, const std::filesystem::path& file) {
    ChunkWriter w(file);
    Status s = zip.read_to([&](std::string_view chunk) { return w.add(chunk); });
    if (s) s = w.finish();
    if (!s && w.started()) {
        // A damaged entry is only known to be damaged at its end (the CRC check), after all its
        // data went out. Leaving it would let a corrupt node.exe pass as a usable runtime.
        (void)os::remove_file(file);
    }
    return s;
}

}  // namespace brimor
