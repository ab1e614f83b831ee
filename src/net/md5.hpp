#pragma once
#include <string>
#include <string_view>

namespace brimor::net {

// MD5 (RFC 1321) of the bytes as 32 lowercase hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace brimor::net
