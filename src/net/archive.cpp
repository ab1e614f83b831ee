// libarchive over bytes in memory. archive_read_open_memory installs a seek callback, which the
// seekable zip reader needs: it reads the central directory first, so entries whose sizes stand
// only there (streamed zips with data descriptors) are read correctly.
//
// Work-around(libarchive 3.6): gzip is decoded here with zlib rather than by libarchive's gzip
// filter, which does not check the stream's CRC and length: a damaged stream that still inflates
// would pass as good data. Can go once the filter in use rejects such a stream (the tar tests'
// damaged deflate stream case).
//
// Entry names: libarchive converts names between the archive's charset and the current locale's.
// Every call into libarchive runs under a thread-local C.UTF-8 locale, so names come out as their
// UTF-8 bytes whatever the process locale is (which is "C" unless someone set it).
#include "net/archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <new>

#include "net/libraries.hpp"

namespace brimor::net::detail {

namespace {

#if defined(LC_CTYPE_MASK)
locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t{});
        return l;
    }();
    return loc;
}

class Utf8Scope {
public:
    Utf8Scope() {
        if (locale_t l = utf8_locale()) old_ = uselocale(l);
    }
    ~Utf8Scope() {
        if (old_) uselocale(old_);
    }
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;

private:
    locale_t old_{};
};
#else
// Without the POSIX thread-locale calls (Windows) libarchive decodes header names in the ANSI
// code page unless told their charset; open() tells it they are UTF-8 (the hdrcharset option),
// so archive_entry_pathname_utf8 gives the stored bytes back.
struct Utf8Scope {
    Utf8Scope() {}  // user-provided, so a scope object is not an unused variable
};
#endif

// Large enough to avoid regrowth for real entries, small enough that a lying header cannot make
// us reserve gigabytes up front.
constexpr std::uint64_t reserve_cap = 256ull << 20;

// Inflates gzip members from memory into a buffer that libarchive reads as the tar stream.
struct GzipSource {
    const ArchiveApi* api = nullptr;
    z_stream z{};
    bool ready = false;
    bool done = false;
    std::string out = std::string(256 * 1024, '\0');
    std::string error;  // set once the stream failed; libarchive's own text would hide ours

    ~GzipSource() {
        if (ready) inflateEnd(&z);
    }

    bool start(std::string_view bytes) {
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;  // gzip wrapper only
        ready = true;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = 0;
        remaining = bytes.size();
        return true;
    }

    // zlib's avail_in is 32 bits; larger inputs are handed over in slices.
    std::size_t remaining = 0;
    void refill() {
        if (z.avail_in == 0 && remaining > 0) {
            uInt n = static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
            z.avail_in = n;
            remaining -= n;
        }
    }
    bool input_left() const { return z.avail_in > 0 || remaining > 0; }

    static la_ssize_t read(archive* a, void* self, const void** buf) {
        auto& g = *static_cast<GzipSource*>(self);
        *buf = g.out.data();
        if (!g.error.empty()) return ARCHIVE_FATAL;
        if (g.done) return 0;
        g.z.next_out = reinterpret_cast<Bytef*>(g.out.data());
        g.z.avail_out = static_cast<uInt>(g.out.size());
        while (g.z.avail_out == g.out.size()) {
            g.refill();
            int r = inflate(&g.z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                // This member's CRC and length are verified. Another member may follow (gzip
                // allows concatenation); anything else after the stream is ignored, as gzip does.
                g.refill();
                if (g.z.avail_in >= 2 && g.z.next_in[0] == 0x1f && g.z.next_in[1] == 0x8b) {
                    inflateReset(&g.z);
                    continue;
                }
                g.done = true;
                break;
            }
            if (r == Z_OK) continue;
            if (r == Z_BUF_ERROR && !g.input_left())
                g.error = "truncated gzip input";
            else
                g.error = std::string("gzip decompression failed: ") + (g.z.msg ? g.z.msg : "damaged data");
            g.api->set_error(a, -1, "%s", g.error.c_str());  // -1: libarchive's "miscellaneous" errno
            return ARCHIVE_FATAL;
        }
        return static_cast<la_ssize_t>(g.out.size() - g.z.avail_out);
    }
};

}  // namespace

struct ArchiveEngine::State {
    const ArchiveApi* api = nullptr;
    archive* a = nullptr;
    ArchiveKind kind{};
    std::optional<Result<std::optional<RawEntry>>> pending;  // the entry read by open()
    std::optional<std::string> broken;                       // after a fatal error, its text
    bool at_end = false;
    bool have_entry = false;
    std::optional<std::uint64_t> current_size;  // the current entry's size, when the archive gives it
    std::unique_ptr<GzipSource> gzip;           // tar.gz only; outlives `a`, which reads from it

    ~State() {
        if (a) api->read_free(a);
    }

    std::string error_text() const {
        if (gzip && !gzip->error.empty()) return gzip->error;
        const char* e = a ? api->error_string(a) : nullptr;
        if (e && *e) return e;
        return kind == ArchiveKind::zip ? "The zip archive could not be read." : "The tar.gz archive could not be read.";
    }

    Result<std::optional<RawEntry>> read_header() {
        if (broken) return fail(*broken);
        if (at_end) return std::optional<RawEntry>{};
        archive_entry* e = nullptr;
        int r = api->read_next_header(a, &e);
        if (r == ARCHIVE_EOF) {
            at_end = true;
            have_entry = false;
            current_size.reset();
            return std::optional<RawEntry>{};
        }
        if (r < ARCHIVE_WARN) {  // ARCHIVE_WARN: the entry is usable (e.g. an ignored attribute)
            broken = error_text();
            return fail(*broken);
        }
        RawEntry out;
        const char* p = api->entry_pathname_utf8(e);
        if (!p) p = api->entry_pathname(e);  // not valid text: keep the stored bytes
        if (p) out.path = p;
        else out.name_unreadable = true;
        out.filetype = api->entry_filetype(e);
        out.hardlink = api->entry_hardlink(e) != nullptr;
        if (api->entry_size_is_set(e)) out.size = static_cast<std::uint64_t>(api->entry_size(e));
        have_entry = true;
        current_size = out.size;
        return std::optional<RawEntry>(std::move(out));
    }

    // Feeds the current entry's data to `chunk(ptr, len)`, zero-filling holes of sparse entries.
    // A warning while decoding data is a failure: for zip it means a bad CRC or a wrong size.
    template <class F>
    Status pump(F&& chunk) {
        if (broken) return fail(*broken);
        if (!have_entry) return fail("No archive entry is selected.");
        std::uint64_t written = 0;
        for (;;) {
            const void* buf = nullptr;
            size_t len = 0;
            la_int64_t off = 0;
            int r = api->read_data_block(a, &buf, &len, &off);
            if (r == ARCHIVE_EOF) return {};
            if (r != ARCHIVE_OK) {
                std::string text = error_text();
                if (r == ARCHIVE_FATAL) broken = text;
                return fail(std::move(text));
            }
            if (off > 0 && static_cast<std::uint64_t>(off) > written) {
                static const char zeros[4096] = {};
                std::uint64_t gap = static_cast<std::uint64_t>(off) - written;
                while (gap > 0) {
                    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(gap, sizeof zeros));
                    if (auto s = chunk(zeros, n); !s) return s;
                    gap -= n;
                    written += n;
                }
            }
            if (len > 0) {
                if (auto s = chunk(static_cast<const char*>(buf), len); !s) return s;
                written += len;
            }
        }
    }
};

ArchiveEngine::ArchiveEngine(std::unique_ptr<State> s) : s_(std::move(s)) {}
ArchiveEngine::ArchiveEngine(ArchiveEngine&&) noexcept = default;
ArchiveEngine& ArchiveEngine::operator=(ArchiveEngine&&) noexcept = default;
ArchiveEngine::~ArchiveEngine() = default;

Result<ArchiveEngine> ArchiveEngine::open(std::string_view bytes, ArchiveKind kind) {
    auto api = archive_api();
    if (!api) return fail(std::move(api.error()));
    Utf8Scope scope;
    auto s = std::make_unique<State>();
    s->api = *api;
    s->kind = kind;
    s->a = s->api->read_new();
    if (!s->a) return fail("Out of memory while opening the archive.");
    int r;
    if (kind == ArchiveKind::zip) {
        r = s->api->read_support_format_zip_seekable(s->a);
    } else {
        r = s->api->read_support_format_tar(s->a);
    }
    if (r != ARCHIVE_OK) return fail(s->error_text());
#ifdef _WIN32
    if (s->api->read_set_options(s->a, kind == ArchiveKind::zip ? "zip:hdrcharset=UTF-8" : "tar:hdrcharset=UTF-8") !=
        ARCHIVE_OK)
        return fail(s->error_text());
#endif
    if (kind == ArchiveKind::zip) {
        if (s->api->read_open_memory(s->a, bytes.data(), bytes.size()) != ARCHIVE_OK) return fail(s->error_text());
    } else {
        if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
            static_cast<unsigned char>(bytes[1]) != 0x8b)
            return fail("The data is not gzip-compressed.");
        s->gzip = std::make_unique<GzipSource>();
        s->gzip->api = s->api;
        if (!s->gzip->start(bytes)) return fail("Out of memory while opening the archive.");
        if (s->api->read_open(s->a, s->gzip.get(), nullptr, &GzipSource::read, nullptr) != ARCHIVE_OK)
            return fail(s->error_text());
    }
    // Reading the first header here lets open() refuse data that is not an archive of this kind.
    auto first = s->read_header();
    if (!first) return fail(first.error());
    s->pending = std::move(first);
    s->have_entry = false;  // not the caller's current entry until next() hands it out
    return ArchiveEngine(std::move(s));
}

Result<std::optional<RawEntry>> ArchiveEngine::next() {
    Utf8Scope scope;
    if (s_->pending) {
        auto r = std::move(*s_->pending);
        s_->pending.reset();
        s_->have_entry = r.has_value() && r->has_value();
        return r;
    }
    return s_->read_header();
}

Result<std::string> ArchiveEngine::read_all() {
    Utf8Scope scope;
    std::string out;
    try {
        if (s_->current_size) out.reserve(static_cast<std::size_t>(std::min(*s_->current_size, reserve_cap)));
        Status st = s_->pump([&](const char* p, std::size_t n) -> Status {
            out.append(p, n);
            return {};
        });
        if (!st) return fail(st.error());
    } catch (const std::bad_alloc&) {
        return fail("Out of memory while reading an archive entry.");
    }
    return out;
}

Status ArchiveEngine::read_to(const DataSink& sink) {
    Utf8Scope scope;
    return s_->pump([&](const char* p, std::size_t n) { return sink(std::string_view(p, n)); });
}

}  // namespace brimor::net::detail
