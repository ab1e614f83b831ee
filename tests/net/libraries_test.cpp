// Windows links these libraries statically: the loader exists on POSIX only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <zlib.h>

#include "net/libraries.hpp"

namespace brimor::net::detail {
namespace {

// A library that is missing, or older than the functions asked of it, is an error that names it
// (the download, the extraction or the digest fails with that text), never a null call later.
TEST(LibraryLoader, MissingLibraryOrFunctionIsANamedError) {
    decltype(&::zlibVersion) version = nullptr;
    decltype(&::inflateEnd) end = nullptr;

    LibraryLoader absent("libbrimor-absent.so.1");
    absent.bind(version, "zlibVersion");
    EXPECT_EQ(version, nullptr);
    EXPECT_NE(absent.error().find("libbrimor-absent.so.1 could not be loaded"), std::string::npos) << absent.error();

    LibraryLoader zlib("libz.so.1");
    zlib.bind(version, "zlibVersion");
    zlib.bind(end, "no_such_function");
    ASSERT_NE(version, nullptr) << zlib.error();
    EXPECT_STREQ(version(), zlibVersion());  // the same copy the program links
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(zlib.error(), "The library libz.so.1 has no function no_such_function (a version older than this program needs).");
}

}  // namespace
}  // namespace brimor::net::detail
#endif
