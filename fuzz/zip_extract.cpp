// The zip reader, and the three extractions of downloaded zips (the Node.js runtime, uv.exe, the
// Foundry MCP server), each into a scratch folder it must not write outside of.
#include <cstdint>
#include <string_view>

#include "deps/node_install.hpp"
#include "deps/notebooklm_install.hpp"
#include "foundry/mcp_server.hpp"
#include "net/zip.hpp"
#include "write_guard.hpp"

using namespace brimor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Every entry as the reader gives it, its data read whole when its size is modest.
    if (auto zip = net::ZipReader::open(bytes)) {
        for (int i = 0; i < 4096; ++i) {
            auto entry = zip->next();
            if (!entry || !*entry) break;
            if ((*entry)->size.value_or(0) < (16u << 20)) (void)zip->read();
        }
    }

    const auto scratch = fuzz::fresh_scratch();
    {
        fuzz::WriteGuard guard(scratch / "node");
        (void)extract_node_archive(bytes, scratch / "node", kNodeArchiveName);
    }
    {
        fuzz::WriteGuard guard(scratch / "uv");
        (void)extract_uv_exe(bytes, scratch / "uv");
    }
    {
        fuzz::WriteGuard guard(scratch / "foundry");
        (void)extract_foundry_server_zip(bytes, scratch / "foundry");
    }
    fuzz::expect_plain_tree(scratch);
    return 0;
}
