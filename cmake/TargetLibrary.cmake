# modhost_find_target_library(<PREFIX> HEADER <file> [PATH_SUFFIXES <dir>...] LIBRARY <name>...
#                             SYMBOL <function> [ROOT <folder>])
#
# Finds a library of this target's architecture: its header (<PREFIX>_INCLUDE_DIR) and library
# (<PREFIX>_LIBRARY), in ROOT only when one is given, and sets <PREFIX>_LINKS when a program calling
# SYMBOL through the header compiles and links against it. A library of another architecture (the
# 64-bit one, for -m32) is found but does not link: the check tells them apart.
# With ROOT nothing outside it is taken, nor kept from an earlier configure: a header of the build
# machine's own (/usr/include) on a cross build's path breaks every compile. What was not found is
# looked for again at the next configure, and the link check runs again whenever what it checks
# changed, so that building the library into ROOT and configuring again finds it.
include(CheckSymbolExists)

function(modhost_find_target_library prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;SYMBOL;ROOT" "LIBRARY;PATH_SUFFIXES")
  if(arg_ROOT)
    get_filename_component(root ${arg_ROOT} ABSOLUTE)
    foreach(var ${prefix}_INCLUDE_DIR ${prefix}_LIBRARY)
      if(${var})
        file(RELATIVE_PATH inside ${root} ${${var}})
        if(inside MATCHES "^\\.\\.(/|$)" OR IS_ABSOLUTE "${inside}")
          unset(${var} CACHE)
          unset(${var})
        endif()
      endif()
    endforeach()
    find_path(${prefix}_INCLUDE_DIR ${arg_HEADER} PATHS ${root}/include PATH_SUFFIXES ${arg_PATH_SUFFIXES}
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_library(${prefix}_LIBRARY NAMES ${arg_LIBRARY} PATHS ${root}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  else()
    find_path(${prefix}_INCLUDE_DIR ${arg_HEADER} PATH_SUFFIXES ${arg_PATH_SUFFIXES})
    find_library(${prefix}_LIBRARY NAMES ${arg_LIBRARY})
  endif()
  set(checked "${${prefix}_INCLUDE_DIR}|${${prefix}_LIBRARY}")
  if(NOT checked STREQUAL "$CACHE{${prefix}_LINKS_CHECKED}")
    unset(${prefix}_LINKS CACHE)
    set(${prefix}_LINKS_CHECKED "${checked}" CACHE INTERNAL "What ${prefix}_LINKS was found with")
  endif()
  if(${prefix}_INCLUDE_DIR AND ${prefix}_LIBRARY)
    set(CMAKE_REQUIRED_INCLUDES ${${prefix}_INCLUDE_DIR})
    set(CMAKE_REQUIRED_LIBRARIES ${${prefix}_LIBRARY})
    set(CMAKE_REQUIRED_QUIET ON)
    check_symbol_exists(${arg_SYMBOL} ${arg_HEADER} ${prefix}_LINKS)
  endif()
endfunction()
