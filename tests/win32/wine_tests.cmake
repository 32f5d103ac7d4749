# The Windows build under Wine, as tests of this (Linux) build: each case of
# tests/win32/run is one test, wine.NAME. wine.cross_build builds the Windows
# build into build-win/ at the root, which the other cases run; they all
# share its Wine prefix and its server, so they run one at a time.
set(wine_runner ${CMAKE_CURRENT_LIST_DIR}/run)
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
