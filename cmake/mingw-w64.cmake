# The Windows console program, built with Debian's mingw-w64 cross compiler (package
# g++-mingw-w64-x86-64-posix) as a static program that needs no DLL beyond Windows' own, its
# tests run under Wine:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake \
#         -DMTXSOLVE_GTEST_SOURCE=/usr/src/googletest
# gives build-windows/mtxsolve.exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mtx_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mtx_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mtx_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mtx_mingw}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/${mtx_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine with a prefix of its own in the build tree (made at its first start, which takes a
# while: `wineboot -i` once before the build), quiet.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
    wine)
