// OpenSSL on POSIX; Windows uses its own CNG (md5_win32.cpp).
#ifndef _WIN32
#include "net/md5.hpp"

#include <openssl/evp.h>

#include "base/result.hpp"
#include "net/openssl_thread.hpp"

namespace brimor::net {

std::string md5_hex(std::string_view bytes) {
    detail::ReleaseOpensslThreadState release;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Fails only when OpenSSL cannot allocate or has no MD5 at all; neither can be answered.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1 || len != 16)
        fatal("MD5 digest is unavailable from OpenSSL");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (unsigned i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace brimor::net
#endif  // _WIN32
