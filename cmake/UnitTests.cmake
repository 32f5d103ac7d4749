# GoogleTest's programs as ctest tests, one test a case, labelled unit. A
# case that calls GTEST_SKIP ends with status 0, so without
# SKIP_REGULAR_EXPRESSION ctest would count it as passed; the test command
# counts skips apart. In the Windows build they run under Wine, are named
# wine.SUITE.CASE and labelled wine: the Linux build's ctest runs them with
# its own (tests/win32/wine_tests.cmake), on the X server that its test
# wine.unit_desktop starts.
find_package(GTest REQUIRED)
include(GoogleTest)

if(WIN32)
  set(jumbrel_unit_test_prefix wine.)
  set(jumbrel_unit_test_properties LABELS wine FIXTURES_REQUIRED wine_unit_desktop TIMEOUT 120)
else()
  set(jumbrel_unit_test_prefix "")
  set(jumbrel_unit_test_properties LABELS unit)
endif()

function(jumbrel_discover_tests target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${jumbrel_unit_test_prefix}"
    PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${jumbrel_unit_test_properties} ${arg_PROPERTIES}
    ${arg_UNPARSED_ARGUMENTS})
endfunction()
