# modhost_find_target_library(<PREFIX> HEADER <file> [PATH_SUFFIXES <dir>...] LIBRARY <name>...
#                             SYMBOL <function> [ROOT <folder>])
#
# Finds a library of this target's architecture: its header (<PREFIX>_INCLUDE_DIR) and library
# (<PREFIX>_LIBRARY), in ROOT only when one is given, and sets <PREFIX>_LINKS when a program calling
# SYMBOL through the header compiles and links against it. A library of another architecture (the
# 64-bit one, for -m32) is found but does not link: the check tells them apart.
include(CheckSymbolExists)

function(modhost_find_target_library prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;SYMBOL;ROOT" "LIBRARY;PATH_SUFFIXES")
  if(arg_ROOT)
    find_path(${prefix}_INCLUDE_DIR ${arg_HEADER} HINTS ${arg_ROOT}/include PATH_SUFFIXES ${arg_PATH_SUFFIXES}
              NO_CMAKE_FIND_ROOT_PATH)
    find_library(${prefix}_LIBRARY NAMES ${arg_LIBRARY} HINTS ${arg_ROOT}/lib NO_CMAKE_FIND_ROOT_PATH)
  else()
    find_path(${prefix}_INCLUDE_DIR ${arg_HEADER} PATH_SUFFIXES ${arg_PATH_SUFFIXES})
    find_library(${prefix}_LIBRARY NAMES ${arg_LIBRARY})
  endif()
  if(${prefix}_INCLUDE_DIR AND ${prefix}_LIBRARY)
    set(CMAKE_REQUIRED_INCLUDES ${${prefix}_INCLUDE_DIR})
    set(CMAKE_REQUIRED_LIBRARIES ${${prefix}_LIBRARY})
    set(CMAKE_REQUIRED_QUIET ON)
    check_symbol_exists(${arg_SYMBOL} ${arg_HEADER} ${prefix}_LINKS)
  endif()
endfunction()
