# Answers find_package(GTest) in the cross build: GoogleTest is compiled from
# its sources (Debian's googletest package puts them in /usr/src/googletest)
# with the cross toolchain, and the usual GTest:: targets point at it.
# Loaded by the toolchain file through CMAKE_PROJECT_TOP_LEVEL_INCLUDES.
include_guard(GLOBAL)

set(JUMBREL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")

macro(jumbrel_provide_googletest method package_name)
  if("${package_name}" STREQUAL "GTest" AND NOT TARGET GTest::gtest)
    # GoogleTest is not our code: build it without our warning flags.
    get_directory_property(_jumbrel_saved_options COMPILE_OPTIONS)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${JUMBREL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_jumbrel_saved_options}")
    foreach(_jumbrel_lib gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${_jumbrel_lib})
        add_library(GTest::${_jumbrel_lib} ALIAS ${_jumbrel_lib})
      endif()
    endforeach()
    # The older names FindGTest also offers.
    add_library(GTest::GTest ALIAS gtest)
    add_library(GTest::Main ALIAS gtest_main)
    set(GTest_FOUND TRUE)
    set(GTEST_FOUND TRUE)
  elseif("${package_name}" STREQUAL "GTest")
    set(GTest_FOUND TRUE)
    set(GTEST_FOUND TRUE)
  endif()
endmacro()

cmake_language(SET_DEPENDENCY_PROVIDER jumbrel_provide_googletest SUPPORTED_METHODS FIND_PACKAGE)
