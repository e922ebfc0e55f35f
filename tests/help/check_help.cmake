# Checks the help pages against the program:
#   cmake -DHELP_DIR=<help folder> -DSOURCE_DIR=<src folder> [-DEXE_DIR=<folder of orvane.exe>]
#         [-DVERSION=<x.y>] -P check_help.cmake
#
# - Every help topic the program's code uses has its page and anchor: topic 0
#   index.html, a positive topic N warnings.html#N, a negative topic -N
#   misc.html#N. The topics are read from the sources: constants HELP_* = N,
#   assignments helpTopic = N, literals given to showHelp(..., N) and to
#   new Problem(owner, kind, N, ...).
# - Every link and resource of every page resolves to a file of the help
#   folder and, with a fragment, to an anchor of that page; no page uses an
#   address outside the folder (the help is read offline) or a script; no
#   page has an anchor twice.
# - With EXE_DIR: the pages and about.txt lie beside the built program, the
#   pages as they are in the sources, about.txt with the version.
#
# Each problem is printed on a line of its own beginning with "help: "; the
# script fails when there is any.

cmake_minimum_required(VERSION 3.16)

if(NOT HELP_DIR OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DHELP_DIR=... -DSOURCE_DIR=... [-DEXE_DIR=... -DVERSION=...] -P check_help.cmake")
endif()

set(problems 0)
macro(problem text)
  message("help: ${text}")
  math(EXPR problems "${problems} + 1")
endmacro()

# --- The help topics of the code -------------------------------------------

# Each pattern's group 1 is an expression whose number literals are topics
# (an assignment may choose between two, as in "isNew ? 20 : 21").
set(topic_patterns
    "[^A-Za-z0-9_]HELP_[A-Z0-9_]+[ \t]*=[ \t]*(-?[0-9]+)"
    "[hH]elpTopic[ \t]*=([^=;][^;]*);"
    "showHelp[ \t]*\\([^,()]*,([^()]*)\\)"
    "new[ \t]+Problem[ \t]*\\([^,()]*,[^,()]*,([^,()]*),")

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT sources)
set(topics "")
foreach(source ${sources})
  file(READ "${source}" text)
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
  foreach(pattern ${topic_patterns})
    string(REGEX MATCHALL "${pattern}" matches "${text}")
    foreach(match ${matches})
      string(REGEX MATCH "${pattern}" match "${match}")
      string(REGEX MATCHALL "-?[A-Za-z0-9_]+" tokens "${CMAKE_MATCH_1}")
      foreach(topic ${tokens})
        if(topic MATCHES "^-?[0-9]+$" AND NOT DEFINED used_in_${topic})
          list(APPEND topics ${topic})
          set(used_in_${topic} "${name}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

# The general warning's topic is always used: without it the reading of the
# sources above has gone wrong, and the check would pass for nothing.
if(NOT DEFINED used_in_61)
  problem("no help topic found in ${SOURCE_DIR} (not even the general warning's 61)")
endif()
# The options dialog's help opens misc.html#100.
if(NOT DEFINED used_in_-100)
  list(APPEND topics -100)
  set(used_in_-100 "the options dialog")
endif()

# --- The pages ---------------------------------------------------------------

file(GLOB pages RELATIVE "${HELP_DIR}" "${HELP_DIR}/*.html")
list(SORT pages)
foreach(page ${pages})
  file(READ "${HELP_DIR}/${page}" text)
  set(text_${page} "${text}")
  set(anchors_${page} "")
  string(REGEX MATCHALL "[ \t\r\n](id|name)=\"[^\"]*\"" found "${text}")
  foreach(attribute ${found})
    string(REGEX REPLACE "^.*=\"([^\"]*)\"$" "\\1" anchor "${attribute}")
    if(anchor STREQUAL "")
      problem("${page}: an empty anchor")
    elseif("${anchor}" IN_LIST anchors_${page})
      problem("${page}: anchor \"${anchor}\" twice")
    else()
      list(APPEND anchors_${page} "${anchor}")
    endif()
  endforeach()
endforeach()

# True in `result` when `page` exists and, for a non-empty `anchor`, has it.
function(resolves page anchor result)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT EXISTS "${HELP_DIR}/${page}" OR IS_DIRECTORY "${HELP_DIR}/${page}")
    return()
  endif()
  if(NOT anchor STREQUAL "")
    if(NOT page MATCHES "\\.html$" OR NOT "${anchor}" IN_LIST anchors_${page})
      return()
    endif()
  endif()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

foreach(required index.html warnings.html misc.html)
  if(NOT "${required}" IN_LIST pages)
    problem("${required} is missing in ${HELP_DIR}")
  endif()
endforeach()

list(SORT topics)
foreach(topic ${topics})
  if(topic EQUAL 0)
    set(page index.html)
    set(anchor "")
  elseif(topic GREATER 0)
    set(page warnings.html)
    set(anchor ${topic})
  else()
    set(page misc.html)
    math(EXPR anchor "-(${topic})")
  endif()
  resolves("${page}" "${anchor}" ok)
  if(NOT ok)
    problem("${page} has no anchor ${anchor} for help topic ${topic} (${used_in_${topic}})")
  endif()
endforeach()

foreach(page ${pages})
  set(text "${text_${page}}")
  if(text MATCHES "<[sS][cC][rR][iI][pP][tT]")
    problem("${page}: a script (the help pages are plain pages)")
  endif()
  string(REGEX MATCHALL "[ \t\r\n](href|src)=\"[^\"]*\"" links "${text}")
  foreach(link ${links})
    string(REGEX REPLACE "^.*=\"([^\"]*)\"$" "\\1" target "${link}")
    if(target MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:" OR target MATCHES "^//")
      problem("${page}: \"${target}\" leaves the help folder (the help is read offline)")
      continue()
    endif()
    if(target MATCHES "^([^#]*)#(.*)$")
      set(file "${CMAKE_MATCH_1}")
      set(anchor "${CMAKE_MATCH_2}")
    else()
      set(file "${target}")
      set(anchor "")
    endif()
    if(file STREQUAL "")
      set(file "${page}")
    endif()
    resolves("${file}" "${anchor}" ok)
    if(NOT ok)
      problem("${page}: link \"${target}\" does not resolve")
    endif()
  endforeach()
endforeach()

# --- The copies beside the program -------------------------------------------

if(EXE_DIR)
  file(GLOB shipped RELATIVE "${HELP_DIR}" "${HELP_DIR}/*")
  foreach(file ${shipped})
    set(copy "${EXE_DIR}/help/${file}")
    if(NOT EXISTS "${copy}")
      problem("help/${file} is not beside the program (${EXE_DIR})")
    else()
      file(SHA1 "${HELP_DIR}/${file}" original)
      file(SHA1 "${copy}" copied)
      if(NOT original STREQUAL copied)
        problem("help/${file} beside the program differs from the sources")
      endif()
    endif()
  endforeach()
  if(NOT EXISTS "${EXE_DIR}/about.txt")
    problem("about.txt is not beside the program (${EXE_DIR})")
  elseif(VERSION)
    # (file(READ) gives CR LF as LF.)
    file(READ "${EXE_DIR}/about.txt" about)
    string(FIND "${about}" "Orvane ${VERSION}\n" at)
    if(NOT at EQUAL 0)
      problem("about.txt does not begin with the line \"Orvane ${VERSION}\"")
    endif()
  endif()
endif()

if(problems GREATER 0)
  message(FATAL_ERROR "${problems} problem(s) in the help pages")
endif()
list(LENGTH topics count)
message(STATUS "help: ${count} help topics, ${HELP_DIR} checked")
