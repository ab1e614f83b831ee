/*
 * Fills the function tables declared in libraries.hpp. On Windows each table takes the linked
 * functions' addresses; on POSIX each is filled on first request by opening the library under its
 * build-given runtime name and resolving every listed function by name. Both paths expand the same
 * X-macro lists, so a table and its filling name the same functions. A function-local static holds
 * each table or its load error, so later calls get that same answer without loading again.
 */
#include "net/libraries.hpp"

#ifndef _WIN32
#include "os/library.hpp"
#endif

namespace brimor::net::detail {

#ifdef _WIN32

// Each list entry becomes an assignment of the function's own address, so the Windows tables
// cannot fail.
#define BRIMOR_LIBRARY_ADDRESS(member, function) t.member = &::function;

Result<const CurlApi*> curl_api() {
    static const CurlApi table = [] {
        CurlApi t;
        BRIMOR_CURL_FUNCTIONS(BRIMOR_LIBRARY_ADDRESS)
        return t;
    }();
    return &table;
}

Result<const ArchiveApi*> archive_api() {
    static const ArchiveApi table = [] {
        ArchiveApi t;
        BRIMOR_ARCHIVE_FUNCTIONS(BRIMOR_LIBRARY_ADDRESS)
        return t;
    }();
    return &table;
}

#else

// The runtime names come from the libraries the build found (CMakeLists.txt), so they match the
// headers compiled against.
#if !defined(BRIMOR_CURL_SONAME) || !defined(BRIMOR_ARCHIVE_SONAME) || !defined(BRIMOR_CRYPTO_SONAME)
#error "the build defines the libraries' runtime names"
#endif

// A failed open leaves handle_ null and records the error, and symbol() then returns null for
// every name, so only this first failure is reported.
LibraryLoader::LibraryLoader(const char* soname) : soname_(soname) {
    auto handle = os::open_library(soname_);
    if (handle) handle_ = *handle;
    else error_ = "The library " + soname_ + " could not be loaded: " + handle.error();
}

void* LibraryLoader::symbol(const char* name) {
    if (!error_.empty()) return nullptr;
    void* p = os::library_function(handle_, name);
    // Once error_ is set, the check above stops every later lookup, so the text names only the
    // first missing function.
    if (!p) error_ = "The library " + soname_ + " has no function " + name + " (a version older than this program needs).";
    return p;
}

namespace {

#define BRIMOR_LIBRARY_BIND(member, function) loader.bind(t.member, #function);

template <class Table, class Fill>
Result<Table> load(const char* soname, Fill fill) {
    LibraryLoader loader(soname);
    Table t;
    fill(loader, t);
    // Any error discards the partly bound table, so callers get either a complete table or the
    // first failure.
    if (!loader.error().empty()) return fail(loader.error());
    return t;
}

template <class Table>
Result<const Table*> answer(const Result<Table>& table) {
    if (!table) return fail(table.error());
    return &*table;
}

}  // namespace

Result<const CurlApi*> curl_api() {
    static const Result<CurlApi> table =
        load<CurlApi>(BRIMOR_CURL_SONAME, [](LibraryLoader& loader, CurlApi& t) { BRIMOR_CURL_FUNCTIONS(BRIMOR_LIBRARY_BIND) });
    return answer(table);
}

Result<const ArchiveApi*> archive_api() {
    static const Result<ArchiveApi> table = load<ArchiveApi>(
        BRIMOR_ARCHIVE_SONAME, [](LibraryLoader& loader, ArchiveApi& t) { BRIMOR_ARCHIVE_FUNCTIONS(BRIMOR_LIBRARY_BIND) });
    return answer(table);
}

Result<const CryptoApi*> crypto_api() {
    static const Result<CryptoApi> table = load<CryptoApi>(
        BRIMOR_CRYPTO_SONAME, [](LibraryLoader& loader, CryptoApi& t) { BRIMOR_CRYPTO_FUNCTIONS(BRIMOR_LIBRARY_BIND) });
    return answer(table);
}

#endif

}  // namespace brimor::net::detail
