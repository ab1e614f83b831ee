# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX threads), linked statically so
# the programs need no runtime DLLs. Test programs run under Wine with a private prefix.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DBRIMOR_WIN_DEPS=$(scripts/build-windows-deps)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRIMOR_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIMOR_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIMOR_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRIMOR_TRIPLE}-windres)

# The cross-built libraries (scripts/build-windows-deps prints where they are).
set(BRIMOR_WIN_DEPS "$ENV{BRIMOR_WIN_DEPS}" CACHE PATH "Prefix of the cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRIMOR_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${BRIMOR_TRIPLE} ${BRIMOR_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthread; wide entry points for the programs that need them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the test programs: a private prefix (created on first use), no debug chatter, no
# Mono or Gecko install prompts, no display, and no menu builder, whose first run would write
# menu entries and folders into the user's own ~/.local/share and ~/.config/menus.
set(BRIMOR_WINEPREFIX "$ENV{BRIMOR_WINEPREFIX}" CACHE PATH "Wine prefix for the test runs")
if(NOT BRIMOR_WINEPREFIX)
  set(BRIMOR_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the test runs" FORCE)
endif()
# Every Wine start of the build and of scripts/test-windows takes its overrides from here. One
# entry list, all disabled ("d"), so no ";" has to survive CMake's lists.
set(BRIMOR_WINEDLLOVERRIDES "mscoree,mshtml,winemenubuilder.exe=d" CACHE INTERNAL "WINEDLLOVERRIDES of every Wine start")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${BRIMOR_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=${BRIMOR_WINEDLLOVERRIDES}" DISPLAY= WAYLAND_DISPLAY=
    /usr/lib/wine/wine64)
