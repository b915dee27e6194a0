# Cross build for 32-bit Windows with Debian's MinGW-w64. Test programs run under Wine through
# cmake/wine-run.
#
# Debian ships each compiler in two thread models. The posix one (the default here) has the C++
# threading that GoogleTest and the host's std::mutex need; the module library itself is built
# with the win32 one (cmake/mingw-w64-i686-win32threads.cmake, see module/CMakeLists.txt).
if(NOT TEXTSTASH_MINGW_THREADS)
  set(TEXTSTASH_MINGW_THREADS posix)
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${TEXTSTASH_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${TEXTSTASH_MINGW_THREADS})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump)
set(TEXTSTASH_STRINGS i686-w64-mingw32-strings)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also where CMAKE_PREFIX_PATH names them (an installed se_sdk2 of this target).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
