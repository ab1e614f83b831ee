// MD5 through Windows' CNG (BCrypt): the system's own implementation, so the Windows build
// carries no cryptography library.
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include "base/result.hpp"
#include "net/md5.hpp"

namespace brimor::net {

Result<detail::Md5Digest> detail::md5_digest(std::string_view bytes) {
    Md5Digest digest{};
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
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash) ::BCryptDestroyHash(hash);
    if (alg) ::BCryptCloseAlgorithmProvider(alg, 0);
    // Fails when the system has no MD5 provider (a FIPS policy) or no memory.
    if (!ok) return fail("MD5 digest is unavailable from CNG");
    return digest;
}

}  // namespace brimor::net
#endif  // _WIN32
