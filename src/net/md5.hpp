#pragma once
#include <array>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor::net {

// MD5 (RFC 1321) of the bytes as 32 lowercase hexadecimal digits. Fails, with a text naming
// the cause, when the system's MD5 cannot be had (POSIX: libcrypto cannot be loaded, or offers
// no MD5).
Result<std::string> md5_hex(std::string_view bytes);

namespace detail {
using Md5Digest = std::array<unsigned char, 16>;
// The system's MD5 (OpenSSL on POSIX, CNG on Windows); md5_hex formats it.
Result<Md5Digest> md5_digest(std::string_view bytes);
}  // namespace detail

}  // namespace brimor::net
