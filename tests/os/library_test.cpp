/*
 * Checks open_library and library_function against a system library opened by its runtime name. A
 * known export resolves, an unknown name gives null, and a missing library fails with text that
 * holds the system error code on Windows and the library's name elsewhere.
 */
#include <gtest/gtest.h>

#include "os/library.hpp"

namespace brimor::os {
namespace {

#ifdef _WIN32
constexpr const char* kPresent = "kernel32.dll";
constexpr const char* kFunction = "GetTickCount";
constexpr const char* kAbsent = "brimor-absent.dll";
#else
constexpr const char* kPresent = "libz.so.1";
constexpr const char* kFunction = "zlibVersion";
constexpr const char* kAbsent = "libbrimor-absent.so.1";
#endif

TEST(Library, OpensByRuntimeNameAndFindsOnlyWhatItHas) {
    auto lib = open_library(kPresent);
    ASSERT_TRUE(lib) << lib.error();
    EXPECT_NE(library_function(*lib, kFunction), nullptr);
    EXPECT_EQ(library_function(*lib, "brimor_no_such_function"), nullptr);

    auto absent = open_library(kAbsent);
    ASSERT_FALSE(absent);
#ifdef _WIN32
    EXPECT_NE(absent.error().find("(os error 126)"), std::string::npos) << absent.error();
#else
    EXPECT_NE(absent.error().find(kAbsent), std::string::npos) << absent.error();
#endif
}

}  // namespace
}  // namespace brimor::os
