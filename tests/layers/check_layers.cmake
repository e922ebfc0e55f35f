# Checks that the includes of the sources point only down the layers:
#   cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake
#
# The layers, from the bottom (a file's folder gives its layer):
#   1 vorn/, vorn/hashcode/  the library's portable core
#   2 vorn/win32/            its Windows half
#   3 model/                 problems, messages, settings, watch specs, the
#                            run context and the user port
#   4 scan/ and ui/          the scanners and the user interface, side by
#                            side: neither includes the other
#   5 main.*, scanners.*     the run and the scanner list
#   6 winmain.cpp            builds the parts and hands them to each other
# A file may include its own layer and those below it. A quoted include is
# looked for beside the including file, then in src/ and src/vorn/ (the
# include path of the build); one found nowhere (version.h, made by the
# build) is not checked. The globals g_main and g_ui, where they exist, are
# used only by main.cpp, ui/ui.cpp and winmain.cpp. Handles, keys, COM
# pointers, BSTRs and GDI objects are released by their owners alone (the
# files of OWNERS below), never by a hand-paired call in a function body.
#
# Each problem is printed on a line of its own beginning with "layers: "; the
# script fails when there is any.

cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -P check_layers.cmake")
endif()

set(problems 0)
macro(problem text)
  message("layers: ${text}")
  math(EXPR problems "${problems} + 1")
endmacro()

# The layer of a source by its path below SOURCE_DIR: its number and, for
# the two sides of layer 4, its side.
function(layer_of relative out_layer out_side)
  set(side "")
  if(relative MATCHES "^vorn/win32/")
    set(layer 2)
  elseif(relative MATCHES "^vorn/")
    set(layer 1)
  elseif(relative MATCHES "^model/")
    set(layer 3)
  elseif(relative MATCHES "^scan/")
    set(layer 4)
    set(side scan)
  elseif(relative MATCHES "^ui/")
    set(layer 4)
    set(side ui)
  elseif(relative MATCHES "^(main|scanners)\\.(h|cpp)$")
    set(layer 5)
  elseif(relative STREQUAL "winmain.cpp")
    set(layer 6)
  else()
    set(layer 0)
  endif()
  set(${out_layer} ${layer} PARENT_SCOPE)
  set(${out_side} "${side}" PARENT_SCOPE)
endfunction()

# The owners of handles: the one place each release call may stand.
set(OWNERS "vorn/t_handle.h" "vorn/win32/wcom.h" "vorn/t_util.cpp" "vorn/win32/wsysCount.cpp")
set(RELEASE_CALLS
    "(CloseHandle|RegCloseKey|FindClose|CloseServiceHandle|SysFreeString|DeleteObject|CoUninitialize)[ \t]*\\(|(->|\\.)Release[ \t]*\\(\\)")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
foreach(relative IN LISTS sources)
  layer_of("${relative}" layer side)
  if(layer EQUAL 0)
    problem("${relative} lies in no layer's folder")
    continue()
  endif()
  get_filename_component(folder "${SOURCE_DIR}/${relative}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/${relative}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    set(found "")
    foreach(base "${folder}" "${SOURCE_DIR}" "${SOURCE_DIR}/vorn")
      if(NOT found AND EXISTS "${base}/${name}")
        get_filename_component(found "${base}/${name}" REALPATH)
      endif()
    endforeach()
    if(NOT found)
      continue()
    endif()
    get_filename_component(root "${SOURCE_DIR}" REALPATH)
    file(RELATIVE_PATH target "${root}" "${found}")
    layer_of("${target}" target_layer target_side)
    if(target_layer GREATER layer)
      problem("${relative} (layer ${layer}) includes ${target} (layer ${target_layer})")
    elseif(target_layer EQUAL 4 AND layer EQUAL 4 AND NOT side STREQUAL target_side)
      problem("${relative} (${side}) includes ${target} (${target_side}): the two sides stay apart")
    endif()
  endforeach()
  if(NOT relative IN_LIST OWNERS)
    file(STRINGS "${SOURCE_DIR}/${relative}" releases REGEX "${RELEASE_CALLS}")
    list(FILTER releases EXCLUDE REGEX "^[ \t]*//")
    if(releases)
      problem("${relative} releases a handle by hand instead of through its owner")
    endif()
  endif()
  if(NOT relative MATCHES "^(main\\.cpp|ui/ui\\.cpp|winmain\\.cpp)$")
    file(STRINGS "${SOURCE_DIR}/${relative}" globals REGEX "(^|[^A-Za-z0-9_])g_(main|ui)([^A-Za-z0-9_]|$)")
    if(globals)
      problem("${relative} uses g_main or g_ui")
    endif()
  endif()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "${problems} problem(s) with the layers")
endif()
list(LENGTH sources count)
message(STATUS "the includes of ${count} sources point down the layers")
