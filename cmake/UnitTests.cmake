# GoogleTest's programs as ctest tests, one test a case, labelled unit. A
# case that calls GTEST_SKIP ends with status 0, so without
# SKIP_REGULAR_EXPRESSION ctest would count it as passed; the test command
# counts skips apart.
find_package(GTest REQUIRED)
include(GoogleTest)

function(jumbrel_discover_tests target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" LABELS unit ${arg_PROPERTIES}
    ${arg_UNPARSED_ARGUMENTS})
endfunction()
