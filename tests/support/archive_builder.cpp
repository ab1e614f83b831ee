/*
 * Builds zip, tar, gzipped tar and plain gzip bytes in memory with libarchive. Each public maker
 * calls write with a Format. write picks the libarchive format and filter, and opens the archive
 * with append as its write callback, so every output block lands in one std::string. It then
 * writes a header, plus data for files, for each item in order. A Utf8Locale guard is held for the
 * whole write so that names are converted through a UTF-8 locale.
 */
#include "support/archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <stdexcept>

#include "base/text.hpp"

namespace brimor::test {

namespace {

// tar and tar_gz share the pax restricted format and differ only by the gzip filter; raw_gz is the
// raw format with that same filter.
enum class Format { zip, tar, tar_gz, raw_gz };

// This is the write callback: the client data is the std::string given to archive_write_open2.
// Returning n tells libarchive that every byte was taken.
la_ssize_t append(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

// libarchive converts names through the current locale; the process runs in "C".
class Utf8Locale {
public:
    // The locale is made once and reused by later writes. If newlocale fails, old_ stays empty and
    // the destructor leaves the thread's locale alone.
    Utf8Locale() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8) old_ = uselocale(utf8);
    }
    ~Utf8Locale() {
        if (old_) uselocale(old_);
    }

private:
    locale_t old_{};
};

std::string write(const std::vector<ArchiveItem>& items, Format format) {
    Utf8Locale scope;
    std::string out;
    archive* a = archive_write_new();
    switch (format) {
        case Format::zip: archive_write_set_format_zip(a); break;
        case Format::tar:
        case Format::tar_gz: archive_write_set_format_pax_restricted(a); break;
        case Format::raw_gz: archive_write_set_format_raw(a); break;
    }
    if (format == Format::tar_gz || format == Format::raw_gz) archive_write_add_filter_gzip(a);
    // A last block of 1 byte turns off padding of the final block, so the output ends at the last
    // byte written.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open2(a, &out, nullptr, append, nullptr, nullptr) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const auto& it : items) {
        archive_entry* e = archive_entry_new();
        // Valid UTF-8 goes in as a UTF-8 pathname. Any other name is set as raw bytes, which is
        // what makes the header write warn.
        if (is_valid_utf8(it.name)) archive_entry_set_pathname_utf8(e, it.name.c_str());
        else archive_entry_set_pathname(e, it.name.c_str());
        // A fixed mtime keeps the archive bytes the same from run to run.
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (it.kind) {
            case ArchiveItem::File:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(it.data.size()));
                break;
            case ArchiveItem::Dir:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                break;
            case ArchiveItem::Symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_perm(e, 0777);
                archive_entry_set_symlink_utf8(e, it.link_target.c_str());
                break;
            case ArchiveItem::Hardlink:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_hardlink_utf8(e, it.link_target.c_str());
                // A hard link entry carries no data of its own, so its size is 0.
                archive_entry_set_size(e, 0);
                break;
        }
        // A name that is not valid UTF-8 is written with a warning (stored as bytes); nothing else may warn.
        int r = archive_write_header(a, e);
        // Anything below ARCHIVE_WARN (failed or fatal) always throws. A warning throws only for a
        // valid UTF-8 name: a valid name with ARCHIVE_WARN throws, while an invalid name with
        // ARCHIVE_WARN goes on.
        if (r < ARCHIVE_WARN || (r != ARCHIVE_OK && is_valid_utf8(it.name))) throw std::runtime_error(archive_error_string(a));
        if (it.kind == ArchiveItem::File && !it.data.empty()) archive_write_data(a, it.data.data(), it.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace

std::string make_zip(const std::vector<ArchiveItem>& items) { return write(items, Format::zip); }
std::string make_tar_gz(const std::vector<ArchiveItem>& items) { return write(items, Format::tar_gz); }
std::string make_tar(const std::vector<ArchiveItem>& items) { return write(items, Format::tar); }
// Wraps the bytes as the data of one File item named "raw". The raw format writes only that
// entry's data, so the output is a single gzip member.
std::string gzip(const std::string& bytes) { return write({{"raw", bytes}}, Format::raw_gz); }

}  // namespace brimor::test
