# The libraries of the Windows cross build, under the target names the Linux build uses, from
# the prefix that scripts/build-windows-deps fills (BRIMOR_WIN_DEPS).
if(NOT BRIMOR_WIN_DEPS OR NOT EXISTS "${BRIMOR_WIN_DEPS}/.complete")
  message(FATAL_ERROR "BRIMOR_WIN_DEPS must name the prefix printed by scripts/build-windows-deps")
endif()
set(_w "${BRIMOR_WIN_DEPS}")
set(_sysroot /usr/${BRIMOR_TRIPLE})

find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

function(brimor_win_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${lib} INTERFACE_INCLUDE_DIRECTORIES ${_w}/include)
  if(ARGN)
    set_property(TARGET ${name} PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
  endif()
endfunction()

# Named outright: a search would prefer the DLL's import library.
brimor_win_import(ZLIB::ZLIB ${_sysroot}/lib/libz.a)
brimor_win_import(BZip2::BZip2 ${_w}/lib/libbz2.a)
set(BZIP2_FOUND TRUE)
brimor_win_import(brimor_zstd ${_w}/lib/libzstd.a)
brimor_win_import(brimor_brotlicommon ${_w}/lib/libbrotlicommon.a)
brimor_win_import(brimor_brotlidec ${_w}/lib/libbrotlidec.a brimor_brotlicommon)
brimor_win_import(brimor_brotlienc ${_w}/lib/libbrotlienc.a brimor_brotlicommon)
brimor_win_import(brimor_archive ${_w}/lib/libarchive.a BZip2::BZip2 ZLIB::ZLIB bcrypt)
brimor_win_import(CURL::libcurl ${_w}/lib/libcurl.a ws2_32 crypt32 bcrypt secur32 iphlpapi)
set_property(TARGET CURL::libcurl PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)

# The pkg-config names of the Linux build.
add_library(PkgConfig::LIBARCHIVE INTERFACE IMPORTED GLOBAL)
set_property(TARGET PkgConfig::LIBARCHIVE PROPERTY INTERFACE_LINK_LIBRARIES brimor_archive)
add_library(PkgConfig::BROTLI INTERFACE IMPORTED GLOBAL)
set_property(TARGET PkgConfig::BROTLI PROPERTY INTERFACE_LINK_LIBRARIES brimor_brotlidec brimor_brotlienc)
add_library(PkgConfig::ZSTD INTERFACE IMPORTED GLOBAL)
set_property(TARGET PkgConfig::ZSTD PROPERTY INTERFACE_LINK_LIBRARIES brimor_zstd)
# MD5 comes from Windows' CNG (src/net/md5_win32.cpp), so OpenSSL is not built; the name stays so the
# module lists are the same on both platforms.
add_library(OpenSSL::Crypto INTERFACE IMPORTED GLOBAL)
set_property(TARGET OpenSSL::Crypto PROPERTY INTERFACE_LINK_LIBRARIES bcrypt)

# Windows headers without their min/max macros and rarely used parts; UTF-16 API names.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)
