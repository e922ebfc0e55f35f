# Runs check_layers.cmake on a fixture with one fault of each kind and
# compares the problems it reports with those planted there:
#   cmake -DFIXTURE=<folder with src/> -P check_layers_faults.cmake
cmake_minimum_required(VERSION 3.16)

set(expected
    "layers: model/problem.h (layer 3) includes scan/scanner.h (layer 4)"
    "layers: odd/stray.cpp lies in no layer's folder"
    "layers: scan/scanner.cpp (scan) includes ui/ui.h (ui): the two sides stay apart"
    "layers: scan/scanner.cpp releases a handle by hand instead of through its owner"
    "layers: scan/scanner.cpp uses g_main or g_ui"
    "layers: ui/ui.h (layer 4) includes main.h (layer 5)"
    "layers: vorn/t_core.cpp (layer 1) includes vorn/win32/wcrash.h (layer 2)")

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${FIXTURE}/src" -P "${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the layers check passed a fixture full of faults:\n${output}")
endif()
string(REGEX MATCHALL "layers: [^\n]*" reported "${output}")
if(NOT reported STREQUAL expected)
  string(REPLACE ";" "\n" reported_lines "${reported}")
  string(REPLACE ";" "\n" expected_lines "${expected}")
  message(FATAL_ERROR "the layers check reported\n${reported_lines}\ninstead of\n${expected_lines}")
endif()
list(LENGTH expected count)
message(STATUS "the layers check found the ${count} planted faults")
