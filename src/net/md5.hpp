#pragma once
#include <array>
#include <string>
#include <string_view>

namespace brimor::net {

// MD5 (RFC 1321) of the bytes as 32 lowercase hexadecimal digits.
std::string md5_hex(std::string_view bytes);

namespace detail {
using Md5Digest = std::array<unsigned char, 16>;
// The system's MD5 (OpenSSL on POSIX, CNG on Windows); md5_hex formats it.
Md5Digest md5_digest(std::string_view bytes);
}  // namespace detail

}  // namespace brimor::net
