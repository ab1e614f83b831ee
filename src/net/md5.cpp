#include "net/md5.hpp"

#include <algorithm>

#include "base/result.hpp"

#ifndef _WIN32
#include "net/libraries.hpp"
#include "net/openssl_thread.hpp"
#endif

namespace brimor::net {

#ifndef _WIN32
// OpenSSL on POSIX; Windows uses its own CNG (md5_win32.cpp).
detail::Md5Digest detail::md5_digest(std::string_view bytes) {
    // Callers take the digest as a plain value (it names files, as mcp-remote names them): without
    // libcrypto the program cannot go on, as before it could not start.
    auto api = crypto_api();
    if (!api) fatal("MD5 digest is unavailable: " + api.error());
    detail::ReleaseOpensslThreadState release;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Fails only when OpenSSL cannot allocate or has no MD5 at all; neither can be answered.
    if ((*api)->digest(bytes.data(), bytes.size(), digest, &len, (*api)->md5(), nullptr) != 1 || len != 16)
        fatal("MD5 digest is unavailable from OpenSSL");
    Md5Digest out;
    std::copy(digest, digest + 16, out.begin());
    return out;
}
#endif

std::string md5_hex(std::string_view bytes) {
    const detail::Md5Digest digest = detail::md5_digest(bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (unsigned i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace brimor::net
