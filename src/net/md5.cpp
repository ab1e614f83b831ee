/*
 * Computes MD5 through the platform's digest and formats its 16 bytes as lowercase hex. The POSIX
 * digest goes through the lazily loaded libcrypto table and releases OpenSSL's per-thread state
 * when it returns.
 */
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
Result<detail::Md5Digest> detail::md5_digest(std::string_view bytes) {
    auto api = crypto_api();
    if (!api) return fail("MD5 digest is unavailable: " + api.error());
    // Made before the digest call, so its destructor releases this thread's OpenSSL state on every
    // return after it.
    detail::ReleaseOpensslThreadState release;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Fails when OpenSSL cannot allocate or offers no MD5 (a FIPS-only configuration).
    if ((*api)->digest(bytes.data(), bytes.size(), digest, &len, (*api)->md5(), nullptr) != 1 || len != 16)
        return fail("MD5 digest is unavailable from OpenSSL");
    Md5Digest out;
    std::copy(digest, digest + 16, out.begin());
    return out;
}
#endif

Result<std::string> md5_hex(std::string_view bytes) {
    const auto digest = detail::md5_digest(bytes);
    if (!digest) return fail(digest.error());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (unsigned i = 0; i < 16; ++i) {
        // Each byte gives two digits, high nibble first: 0xAB becomes "ab".
        out[2 * i] = hex[(*digest)[i] >> 4];
        out[2 * i + 1] = hex[(*digest)[i] & 0x0F];
    }
    return out;
}

}  // namespace brimor::net
