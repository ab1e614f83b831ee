#pragma once
// libcurl, libarchive and libcrypto, each reached through one table of its functions. On POSIX a
// table is filled the first time it is asked for, by loading the library under its runtime name:
// the program then maps none of them (nor their own chains of libraries) at start-up, which its
// first screen never needs. On Windows they are linked statically and the tables hold the
// functions' own addresses. A library that cannot be loaded is an error of the operation that
// asked for it, naming the library.
#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#ifndef _WIN32
#include <openssl/crypto.h>
#include <openssl/evp.h>
#endif

#include <string>
#include <type_traits>

#include "base/result.hpp"

namespace brimor::net::detail {

// Each list is X(member, function): the table's member and the library function it holds.
#define BRIMOR_CURL_FUNCTIONS(X)              \
    X(global_init, curl_global_init)          \
    X(easy_init, curl_easy_init)              \
    X(easy_cleanup, curl_easy_cleanup)        \
    X(easy_perform, curl_easy_perform)        \
    X(easy_strerror, curl_easy_strerror)      \
    X(easy_setopt, curl_easy_setopt)          \
    X(easy_getinfo, curl_easy_getinfo)        \
    X(slist_append, curl_slist_append)        \
    X(slist_free_all, curl_slist_free_all)    \
    X(strnequal, curl_strnequal)

#define BRIMOR_ARCHIVE_FUNCTIONS(X)                                         \
    X(read_new, archive_read_new)                                           \
    X(read_free, archive_read_free)                                         \
    X(read_support_format_zip_seekable, archive_read_support_format_zip_seekable) \
    X(read_support_format_tar, archive_read_support_format_tar)             \
    X(read_set_options, archive_read_set_options)                           \
    X(read_open_memory, archive_read_open_memory)                           \
    X(read_open, archive_read_open)                                         \
    X(read_next_header, archive_read_next_header)                           \
    X(read_data_block, archive_read_data_block)                             \
    X(error_string, archive_error_string)                                   \
    X(set_error, archive_set_error)                                         \
    X(entry_pathname_utf8, archive_entry_pathname_utf8)                     \
    X(entry_pathname, archive_entry_pathname)                               \
    X(entry_filetype, archive_entry_filetype)                               \
    X(entry_hardlink, archive_entry_hardlink)                               \
    X(entry_size_is_set, archive_entry_size_is_set)                         \
    X(entry_size, archive_entry_size)

#define BRIMOR_CRYPTO_FUNCTIONS(X)        \
    X(digest, EVP_Digest)                 \
    X(md5, EVP_md5)                       \
    X(thread_stop, OPENSSL_thread_stop)

#define BRIMOR_LIBRARY_SLOT(member, function) decltype(&::function) member = nullptr;

struct CurlApi {
    BRIMOR_CURL_FUNCTIONS(BRIMOR_LIBRARY_SLOT)

    // curl_easy_setopt and curl_easy_getinfo read their third argument with va_arg as the type
    // the option names; these forms pass exactly that type.
    CURLcode set_long(CURL* c, CURLoption o, long v) const { return easy_setopt(c, o, v); }
    CURLcode set_text(CURL* c, CURLoption o, const char* v) const { return easy_setopt(c, o, const_cast<char*>(v)); }
    CURLcode set_pointer(CURL* c, CURLoption o, void* v) const { return easy_setopt(c, o, v); }
    CURLcode set_list(CURL* c, CURLoption o, curl_slist* v) const { return easy_setopt(c, o, v); }
    // `Fn` must be the option's own callback type (curl_write_callback and the like).
    template <class Fn>
        requires std::is_function_v<Fn>
    CURLcode set_callback(CURL* c, CURLoption o, Fn* fn) const {
        return easy_setopt(c, o, fn);
    }
    CURLcode get_long(CURL* c, CURLINFO i, long* v) const { return easy_getinfo(c, i, v); }
    CURLcode get_offset(CURL* c, CURLINFO i, curl_off_t* v) const { return easy_getinfo(c, i, v); }
};

struct ArchiveApi {
    BRIMOR_ARCHIVE_FUNCTIONS(BRIMOR_LIBRARY_SLOT)
};

#ifndef _WIN32
// Windows has MD5 from CNG and TLS from Schannel: no OpenSSL there.
struct CryptoApi {
    BRIMOR_CRYPTO_FUNCTIONS(BRIMOR_LIBRARY_SLOT)
};
#endif
#undef BRIMOR_LIBRARY_SLOT

// The tables, filled once (thread-safe); every later call answers the same table or error.
Result<const CurlApi*> curl_api();
Result<const ArchiveApi*> archive_api();
#ifndef _WIN32
Result<const CryptoApi*> crypto_api();

// Opens the library `soname` and resolves functions from it; the first failure is kept, and names
// the library. The library is never closed: the tables live as long as the process.
class LibraryLoader {
public:
    explicit LibraryLoader(const char* soname);
    template <class F>
        requires std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>
    void bind(F& slot, const char* name) {
        if (void* p = symbol(name)) slot = reinterpret_cast<F>(p);
    }
    // Empty when the library and every bound function were found.
    const std::string& error() const { return error_; }

private:
    void* symbol(const char* name);
    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};
#endif

}  // namespace brimor::net::detail
