# Cross build with one of Debian's cross compilers (g++-TRIPLET), static programs that run
# under qemu-user (qemu-user-static). The target is the GNU triplet in MTXSOLVE_CROSS:
#   cmake -S . -B build-aarch64 --toolchain cmake/debian-cross.cmake \
#         -DMTXSOLVE_CROSS=aarch64-linux-gnu -DMTXSOLVE_GTEST_SOURCE=/usr/src/googletest
# (also s390x-linux-gnu, i686-linux-gnu, arm-linux-gnueabihf).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MTXSOLVE_CROSS)
if(NOT MTXSOLVE_CROSS)
  message(FATAL_ERROR "debian-cross.cmake: set MTXSOLVE_CROSS to the target triplet")
endif()
string(REGEX MATCH "^[^-]+" processor "${MTXSOLVE_CROSS}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${MTXSOLVE_CROSS}-gcc)
set(CMAKE_CXX_COMPILER ${MTXSOLVE_CROSS}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/${MTXSOLVE_CROSS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# qemu names the 32-bit x86 and ARM machines i386 and arm.
string(REGEX REPLACE "^i[3-6]86$" "i386" qemu_machine "${processor}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_machine}-static)
