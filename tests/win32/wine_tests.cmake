# The Windows build under Wine, as tests of this (Linux) build: each case of
# tests/win32/run is one test, wine.NAME. wine.cross_build builds the Windows
# build into build-win/ at the root, which the other cases run; they all
# share its Wine prefix and its server, so they run one at a time.
set(wine_runner ${CMAKE_CURRENT_LIST_DIR}/run)
set(wine_build ${PROJECT_SOURCE_DIR}/build-win)
execute_process(COMMAND bash ${wine_runner} --list OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tests/win32/run --list failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wine_runner})
string(STRIP "${listed}" listed)
string(REPLACE "\n" ";" wine_cases "${listed}")
foreach(case IN LISTS wine_cases)
  add_test(NAME wine.${case} COMMAND bash ${wine_runner} ${case})
  # A case starts the program under Wine a few times, each within 20 s.
  set_tests_properties(wine.${case} PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_prefix
    FIXTURES_REQUIRED wine_build TIMEOUT 300 LABELS wine)
endforeach()
# The cross build takes a while on two cores.
set_tests_properties(wine.cross_build PROPERTIES FIXTURES_REQUIRED "" FIXTURES_SETUP wine_build TIMEOUT 1800)

# The Windows build's unit tests (wine.SUITE.CASE) are the tests of
# build-win/, which this build's ctest takes in as it starts, once the
# Windows build is there: scripts/test builds it before ctest runs. They run
# in a prefix of their own, on an X server that wine.unit_desktop starts and
# wine.unit_desktop_end ends.
set_tests_properties(wine.unit_desktop PROPERTIES RESOURCE_LOCK "" FIXTURES_SETUP wine_unit_desktop)
set_tests_properties(wine.unit_desktop_end PROPERTIES RESOURCE_LOCK "" FIXTURES_REQUIRED ""
  FIXTURES_CLEANUP wine_unit_desktop)
set(wine_unit_tests ${CMAKE_CURRENT_BINARY_DIR}/wine_unit_tests.cmake)
file(WRITE ${wine_unit_tests} "if(EXISTS \"${wine_build}/CTestTestfile.cmake\")\n  subdirs(\"${wine_build}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wine_unit_tests})
