# Cross-compiling Orvane with MinGW-w64 from Linux.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw.cmake -DORVANE_ARCH=i686 ...
# ORVANE_ARCH is i686 (the shipped 32-bit program, the default) or x86_64 (the
# same sources for a 64-bit Wine that cannot start 32-bit programs).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT ORVANE_ARCH)
  set(ORVANE_ARCH i686)
endif()
set(ORVANE_ARCH "${ORVANE_ARCH}" CACHE STRING "i686 or x86_64")
set(CMAKE_SYSTEM_PROCESSOR ${ORVANE_ARCH})

set(_triple ${ORVANE_ARCH}-w64-mingw32)
# The posix thread model, so that std::thread and std::mutex work.
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
