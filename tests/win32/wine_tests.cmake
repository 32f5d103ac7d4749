# The Windows build under Wine, as tests of this (Linux) build. Each case of
# tests/win32/run is one test, wine.NAME: wine.cross_build builds the Windows
# build into build-win/ at the root, which every other test under Wine runs.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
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
  set_tests_properties(wine.${case} PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_REQUIRED wine_build TIMEOUT 300
    LABELS wine)
endforeach()
# The cross build takes a while on two cores.
set_tests_properties(wine.cross_build PROPERTIES FIXTURES_REQUIRED "" FIXTURES_SETUP wine_build TIMEOUT 1800)

# The end-to-end cases of jumbrel.exe under Wine, each case of
# run_wine_case.py one test, e2e-like: each on an X server of its own, so
# they may run together.
set(wine_e2e ${CMAKE_CURRENT_LIST_DIR}/run_wine_case.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wine_e2e})
execute_process(COMMAND ${Python3_EXECUTABLE} -B ${wine_e2e} --list
  OUTPUT_VARIABLE listed ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "run_wine_case.py --list failed: ${error}")
endif()
string(STRIP "${listed}" listed)
string(REPLACE "\n" ";" wine_e2e_cases "${listed}")
foreach(case IN LISTS wine_e2e_cases)
  add_test(NAME wine.${case} COMMAND ${Python3_EXECUTABLE} -B ${wine_e2e} --jumbrel ${wine_build}/jumbrel.exe
    --tools ${wine_build}/tests/win32 --out ${wine_build}/wine-e2e ${case})
  # A case starts the program under Wine a few times, each within 20 s.
  set_tests_properties(wine.${case} PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_REQUIRED wine_build TIMEOUT 300
    LABELS wine)
endforeach()

# The Windows build's unit tests (wine.SUITE.CASE) are the tests of
# build-win/, which this build's ctest takes in as it starts, once the
# Windows build is there: scripts/test builds it before ctest runs. They run
# in a prefix of their own, on an X server that wine.unit_desktop starts and
# wine.unit_desktop_end ends.
set_tests_properties(wine.unit_desktop PROPERTIES FIXTURES_SETUP wine_unit_desktop)
set_tests_properties(wine.unit_desktop_end PROPERTIES FIXTURES_REQUIRED "" FIXTURES_CLEANUP wine_unit_desktop)
set(wine_unit_tests ${CMAKE_CURRENT_BINARY_DIR}/wine_unit_tests.cmake)
file(WRITE ${wine_unit_tests} "if(EXISTS \"${wine_build}/CTestTestfile.cmake\")\n  subdirs(\"${wine_build}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wine_unit_tests})
