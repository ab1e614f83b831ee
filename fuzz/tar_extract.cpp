// The tar.gz reader and the unpacking of the Foundry MCP sources into a scratch folder it must
// not write outside of. The first byte chooses what the rest is: 0 to 127, a tar archive that is
// gzipped here (so mutations reach the tar headers and the unpacking instead of failing the gzip
// check); otherwise the gzip stream itself.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "deps/archive_extract.hpp"
#include "net/tar.hpp"
#include "write_guard.hpp"

using namespace brimor;

namespace {

std::string gzipped(std::string_view raw) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, raw.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = data[0] < 128 ? gzipped(rest) : std::string(rest);

    if (auto tar = net::TarReader::open(bytes)) {
        for (int i = 0; i < 4096; ++i) {
            auto entry = tar->next();
            if (!entry || !*entry) break;
            if ((*entry)->size.value_or(0) < (16u << 20)) (void)tar->read();
        }
    }

    const auto scratch = fuzz::fresh_scratch();
    {
        fuzz::WriteGuard guard(scratch / "build");
        (void)unpack_tarball_strip_top(bytes, scratch / "build", "Foundry MCP source archive");
    }
    fuzz::expect_plain_tree(scratch);
    return 0;
}
