# Cross build for 64-bit Windows with Debian's mingw-w64, e.g.
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
# The -posix compiler variant is used because the win32 threading variant has
# no std::mutex, which GoogleTest needs. Everything is linked statically so
# the programs import only DLLs that every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(JUMBREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${JUMBREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JUMBREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${JUMBREL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${JUMBREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and GoogleTest's discovery of their cases) run under Wine.
# wine64 itself is used rather than the wine launcher: it passes exit codes
# through and needs no 32-bit Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(JUMBREL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(JUMBREL_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${JUMBREL_WINE64})
  endif()
endif()

# find_package(GTest) is answered with Debian's GoogleTest sources built by
# this same toolchain (a host build of GoogleTest cannot link here).
get_filename_component(_jumbrel_gtest_provider ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-googletest.cmake ABSOLUTE)
if(NOT _jumbrel_gtest_provider IN_LIST CMAKE_PROJECT_TOP_LEVEL_INCLUDES)
  list(APPEND CMAKE_PROJECT_TOP_LEVEL_INCLUDES ${_jumbrel_gtest_provider})
endif()
