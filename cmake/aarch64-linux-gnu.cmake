# Cross build for 64-bit ARM Linux (Raspberry Pi OS and other arm64
# desktops) with Debian's cross compiler and the :arm64 development packages
# installed beside the machine's own (multiarch), e.g.
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# The libraries and pkg-config files are the arm64 ones under
# /usr/lib/aarch64-linux-gnu, which CMAKE_LIBRARY_ARCHITECTURE names; the
# tools the build runs (wayland-scanner, Python) stay the machine's own.
# Debian's architecture of the build (its hardening flags, the package's
# architecture) is derived from the compiler's target, arm64 here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(JUMBREL_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${JUMBREL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${JUMBREL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${JUMBREL_CROSS_TRIPLET})

# pkg-config answers for arm64: Debian's pkgconf:arm64 installs the wrapper
# that reads the arm64 .pc files.
find_program(PKG_CONFIG_EXECUTABLE NAMES ${JUMBREL_CROSS_TRIPLET}-pkg-config)

# The programs the build and the tests run (the icon tool, GoogleTest's
# discovery of the cases, the unit tests) run under qemu-user.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(JUMBREL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
  if(JUMBREL_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${JUMBREL_QEMU_AARCH64})
  endif()
endif()
