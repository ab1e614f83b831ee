// MD5 through Windows' CNG (BCrypt): the system's own implementation, so the Windows build
// carries no cryptography library.
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include "base/result.hpp"
#include "net/md5.hpp"

namespace brimor::net {

std::string md5_hex(std::string_view bytes) {
    unsigned char digest[16];
    // BCryptHash (Windows 10) hashes in one call; the input is fed in slices since the length
    // is 32 bits.
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_MD5_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
    for (std::size_t off = 0; ok && off < bytes.size();) {
        ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - off, 1u << 30));
        ok = BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + off)), n, 0));
        off += n;
    }
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash) ::BCryptDestroyHash(hash);
    if (alg) ::BCryptCloseAlgorithmProvider(alg, 0);
    // Fails only when the system has no MD5 provider or no memory; neither can be answered.
    if (!ok) fatal("MD5 digest is unavailable from CNG");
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
