# Runs check_help.cmake on a fixture with one fault of each kind and compares
# the problems it reports with those planted there:
#   cmake -DFIXTURE=<folder with help/ and src/> -P check_help_faults.cmake
cmake_minimum_required(VERSION 3.16)

set(expected
    "help: index.html: anchor \"top\" twice"
    "help: misc.html has no anchor 101 for help topic -101 (b.cpp)"
    "help: warnings.html has no anchor 13 for help topic 13 (b.cpp)"
    "help: warnings.html has no anchor 5 for help topic 5 (b.cpp)"
    "help: warnings.html has no anchor 70 for help topic 70 (a.h)"
    "help: index.html: a script (the help pages are plain pages)"
    "help: index.html: link \"missing.html\" does not resolve"
    "help: index.html: link \"warnings.html#99\" does not resolve"
    "help: index.html: \"https://example.org/x\" leaves the help folder (the help is read offline)")

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DHELP_DIR=${FIXTURE}/help" "-DSOURCE_DIR=${FIXTURE}/src"
          -P "${CMAKE_CURRENT_LIST_DIR}/check_help.cmake"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the help check passed a fixture full of faults:\n${output}")
endif()
string(REGEX MATCHALL "help: [^\n]*" reported "${output}")
if(NOT reported STREQUAL expected)
  string(REPLACE ";" "\n" reported_lines "${reported}")
  string(REPLACE ";" "\n" expected_lines "${expected}")
  message(FATAL_ERROR "the help check reported\n${reported_lines}\ninstead of\n${expected_lines}")
endif()
list(LENGTH expected count)
message(STATUS "the help check found the ${count} planted faults")
