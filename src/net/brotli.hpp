#pragma once
// Brotli (RFC 7932) over whole buffers; the page's embedded assets are stored this way.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor::net {

// Quality 0 (fastest) to 11 (smallest); values outside are clamped.
std::string brotli_compress(std::string_view bytes, int quality = 11);

// Fails on a damaged or truncated stream, and on data after the end of the stream.
Result<std::string> brotli_decompress(std::string_view compressed);

}  // namespace brimor::net
