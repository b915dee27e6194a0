# se_sdk2_add_module(<name> [SOURCES <file>...] [LIBRARIES <target>...] [VERSION <x.y.z>]
#                    [OUTPUT_NAME <file name>] [PRODUCT <text>] [DESCRIPTION <text>] [COMPANY <text>]
#                    [SSE_MATHS ON|OFF])
#
# Makes the module library <name>: <OUTPUT_NAME>.sem (OUTPUT_NAME defaults to <name>) from SOURCES
# and the code of LIBRARIES (the module's own object or static libraries, linked privately),
# linked with the framework se_sdk2::se_sdk2, in the form every host of the protocol can load:
#   - exactly the two entries getModuleProperties and makeModule exported, with C linkage, and no
#     other symbol (a version script on Linux, a .def file on Windows);
#   - position-independent code, which a 64-bit shared library needs, in it and in LIBRARIES;
#   - checked after every link: no code of the module runs when the library is loaded (no dynamic
#     initializer, no load-time constructor), and it exports those two entries and nothing else;
#   - a release build when the project names no build type (CMAKE_BUILD_TYPE empty with a
#     single-configuration generator): the cache's CMAKE_BUILD_TYPE becomes Release;
#   - on 32-bit x86, SSE2 arithmetic (-msse2 -mfpmath=sse) with the stack realigned where a
#     function needs it (-mstackrealign: a host may call with a stack aligned to 4 bytes only), in
#     SOURCES and LIBRARIES: x87 arithmetic keeps intermediates at 80 bits, so that the same sample
#     can come out different with another block size. SSE_MATHS OFF, or the cache variable
#     SE_SDK2_SSE_MATHS set OFF for every module of the project, keeps the compiler's default.
# On Windows also:
#   - the C++ runtime, libgcc and the rest linked in, so the DLL needs no DLL beside it;
#   - built with the win32 thread model. With the posix model the runtime brings in winpthread,
#     which keeps a thread-local slot, handles and heap on every load, and a host that loads and
#     frees the library for long enough runs out of slots. When this build's compiler uses the
#     posix model (Debian's default), the library is made by a sub-build of this same project
#     with the win32-model compilers (toolchains/mingw-w64-i686-win32threads.cmake) and imported
#     here as <name>, at the place a library built here would have: $<TARGET_FILE:<name>>,
#     dependencies on it and modhost_add_validation work as usual. The sub-build configures the
#     project with SE_SDK2_MODULE_SUB_BUILD set (and SE_SDK2_SUB_BUILD_ARGS, a list of further
#     -D arguments, if the project sets it): a project that needs something only this build has
#     (a test framework, say) leaves it out there;
#   - the framework's DllMain, which gives back at unload what the C++ runtime keeps for the life
#     of the process, and the fix of the unwinder's lock (FrameRegistryLock.cmake), with a check
#     that it took;
#   - a version resource (VERSION, default the project's version; PRODUCT and COMPANY default to
#     the project's name, DESCRIPTION to the project's description or <name>);
#   - built for size and stripped, with the debug information kept in <file>.debug beside it.
include_guard(GLOBAL)

# Where the framework's module-library files and the toolchain files are: beside this file in the
# installed package (share/se_sdk2/cmake), or in the source tree (cmake/).
function(_se_sdk2_kit_dirs library_dir toolchain_dir)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(EXISTS ${here}/../sdk/se_sdk2/module_library/dll_main.cpp)
    get_filename_component(library ${here}/../sdk/se_sdk2/module_library ABSOLUTE)
    set(toolchains ${here})
  else()
    get_filename_component(library ${here}/../module_library ABSOLUTE)
    get_filename_component(toolchains ${here}/../toolchains ABSOLUTE)
  endif()
  set(${library_dir} ${library} PARENT_SCOPE)
  set(${toolchain_dir} ${toolchains} PARENT_SCOPE)
endfunction()

set(SE_SDK2_SSE_MATHS ON CACHE BOOL
    "32-bit x86 module libraries: SSE2 arithmetic with a realigned stack (se_sdk2_add_module's SSE_MATHS default)")

include(${CMAKE_CURRENT_LIST_DIR}/FrameRegistryLock.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/StripDebug.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/CheckNoInitializers.cmake)

# The thread model of this build's C++ compiler ("posix", "win32", ...), from `g++ -v`.
function(_se_sdk2_thread_model out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE text OUTPUT_VARIABLE text2 RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND "${text}${text2}" MATCHES "Thread model: ([A-Za-z0-9_]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} unknown PARENT_SCOPE)
  endif()
endfunction()

# A release build unless the project asked for another: an author's first build is the one shipped.
function(_se_sdk2_default_build_type)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config OR CMAKE_BUILD_TYPE)
    return()
  endif()
  set(CMAKE_BUILD_TYPE Release CACHE STRING "The build type (se_sdk2_add_module: Release unless named)" FORCE)
  message(STATUS "se_sdk2: no build type named, building Release (-DCMAKE_BUILD_TYPE=Debug for another)")
endfunction()

# SSE2 arithmetic with a realigned stack in <target> and its own libraries, on 32-bit x86.
function(_se_sdk2_sse_maths target)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
     OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86|x86_64|AMD64|amd64)$")
    return()
  endif()
  _se_sdk2_own_code_targets(${target} own)
  foreach(t IN LISTS own)
    target_compile_options(${t} PRIVATE -msse2 -mfpmath=sse -mstackrealign)
  endforeach()
endfunction()

function(se_sdk2_add_module name)
  cmake_parse_arguments(ARG "" "VERSION;OUTPUT_NAME;PRODUCT;DESCRIPTION;COMPANY;SSE_MATHS" "SOURCES;LIBRARIES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "se_sdk2_add_module: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED ARG_SSE_MATHS)
    set(ARG_SSE_MATHS ${SE_SDK2_SSE_MATHS})
  endif()
  _se_sdk2_default_build_type()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name})
  endif()
  if(NOT TARGET se_sdk2::se_sdk2)
    message(FATAL_ERROR "se_sdk2_add_module: no framework target se_sdk2::se_sdk2: "
                        "find_package(se_sdk2 CONFIG REQUIRED) or add_subdirectory(<sdk>/se_sdk2) first")
  endif()

  _se_sdk2_kit_dirs(library_dir toolchain_dir)
  if(WIN32 AND NOT SE_SDK2_MODULE_SUB_BUILD)
    _se_sdk2_thread_model(model)
    if(NOT model STREQUAL "win32")
      _se_sdk2_import_from_sub_build(${name} ${ARG_OUTPUT_NAME})
      return()
    endif()
  endif()

  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} se_sdk2::se_sdk2)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".sem" OUTPUT_NAME ${ARG_OUTPUT_NAME}
                                           CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                           POSITION_INDEPENDENT_CODE ON)
  if(SE_SDK2_MODULE_SUB_BUILD AND SE_SDK2_SUB_BUILD_OUTPUT)
    # Into the main build's folder, where it imports the library from.
    file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${SE_SDK2_SUB_BUILD_OUTPUT}/${relative}
                                             RUNTIME_OUTPUT_DIRECTORY ${SE_SDK2_SUB_BUILD_OUTPUT}/${relative})
    if(NOT TARGET se_sdk2_modules)
      add_custom_target(se_sdk2_modules)
    endif()
    add_dependencies(se_sdk2_modules ${name})
  endif()
  _se_sdk2_own_code_targets(${name} own)
  foreach(t IN LISTS own)
    set_property(TARGET ${t} PROPERTY POSITION_INDEPENDENT_CODE ON)
  endforeach()
  if(ARG_SSE_MATHS)
    _se_sdk2_sse_maths(${name})
  endif()

  if(WIN32)
    if(NOT ARG_VERSION)
      set(ARG_VERSION ${PROJECT_VERSION})
    endif()
    if(NOT ARG_VERSION)
      set(ARG_VERSION 0.0.0)
    endif()
    if(NOT ARG_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
      message(FATAL_ERROR "se_sdk2_add_module: VERSION ${ARG_VERSION} is not one to four numbers joined by dots")
    endif()
    string(REPLACE "." ";" numbers ${ARG_VERSION})
    list(LENGTH numbers count)
    while(count LESS 4)
      list(APPEND numbers 0)
      math(EXPR count "${count} + 1")
    endwhile()
    string(REPLACE ";" "," SE_SDK2_RC_VERSION_COMMAS "${numbers}")
    set(SE_SDK2_RC_VERSION ${ARG_VERSION})
    set(SE_SDK2_RC_NAME ${ARG_OUTPUT_NAME})
    set(SE_SDK2_RC_FILE ${ARG_OUTPUT_NAME}.sem)
    set(SE_SDK2_RC_PRODUCT ${ARG_PRODUCT})
    if(NOT SE_SDK2_RC_PRODUCT)
      set(SE_SDK2_RC_PRODUCT ${PROJECT_NAME})
    endif()
    set(SE_SDK2_RC_COMPANY ${ARG_COMPANY})
    if(NOT SE_SDK2_RC_COMPANY)
      set(SE_SDK2_RC_COMPANY ${SE_SDK2_RC_PRODUCT})
    endif()
    set(SE_SDK2_RC_DESCRIPTION ${ARG_DESCRIPTION})
    if(NOT SE_SDK2_RC_DESCRIPTION)
      set(SE_SDK2_RC_DESCRIPTION ${PROJECT_DESCRIPTION})
    endif()
    if(NOT SE_SDK2_RC_DESCRIPTION)
      set(SE_SDK2_RC_DESCRIPTION ${ARG_OUTPUT_NAME})
    endif()
    enable_language(RC)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
    configure_file(${library_dir}/version.rc.in ${rc} @ONLY)
    target_sources(${name} PRIVATE ${library_dir}/dll_main.cpp ${rc}
                                   ${library_dir}/exports.def)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    se_sdk2_free_frame_registry_lock(${name})
    se_sdk2_build_for_size(${name})
    se_sdk2_strip_debug(${name})
    set(strings ${CMAKE_OBJDUMP})
    string(REGEX REPLACE "objdump([^/]*)$" "strings\\1" strings "${strings}")
  else()
    set(map ${library_dir}/exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
    set(strings "")
  endif()

  se_sdk2_check_no_initializers(${name})
  if(WIN32)
    set(win32_target ON)
  else()
    set(win32_target OFF)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSEM=$<TARGET_FILE:${name}> -DWIN32_TARGET=${win32_target}
            -DOBJDUMP=${CMAKE_OBJDUMP} -DNM=${CMAKE_NM} -DSTRINGS=${strings}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckSemExports.cmake
    COMMENT "Checking what ${name} exports"
    VERBATIM)
endfunction()

# <name> in a posix-model Windows build: imported from the one sub-build that makes every module
# library of the project with the win32 model (added once, when the top folder has been read).
function(_se_sdk2_import_from_sub_build name file_name)
  set(location ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.sem)
  add_library(${name} MODULE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${location})
  add_dependencies(${name} se_sdk2_win32_threads)
  set_property(GLOBAL APPEND PROPERTY _SE_SDK2_SUB_BUILD_FILES ${location} ${location}.debug)
  get_property(deferred GLOBAL PROPERTY _SE_SDK2_SUB_BUILD_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY _SE_SDK2_SUB_BUILD_DEFERRED ON)
    # Its folder, also where cmake/InstallKit.cmake finds the framework built with that model.
    set_property(GLOBAL PROPERTY SE_SDK2_WIN32_THREADS_BUILD ${CMAKE_BINARY_DIR}/module-win32-threads)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _se_sdk2_add_sub_build)
  endif()
endfunction()

# The sub-build: this project again with the win32-model compilers, building the module libraries
# alone. It runs on every build of this one, so an edited source gets into the libraries; its own
# build tool decides what to rebuild.
function(_se_sdk2_add_sub_build)
  include(ExternalProject)
  get_property(files GLOBAL PROPERTY _SE_SDK2_SUB_BUILD_FILES)
  _se_sdk2_kit_dirs(library_dir toolchain_dir)
  set(toolchain ${toolchain_dir}/mingw-w64-i686-win32threads.cmake)
  get_property(sub_build GLOBAL PROPERTY SE_SDK2_WIN32_THREADS_BUILD)
  set(args -DCMAKE_TOOLCHAIN_FILE=${toolchain}
           -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
           -DSE_SDK2_MODULE_SUB_BUILD=ON
           -DSE_SDK2_SUB_BUILD_OUTPUT=${CMAKE_BINARY_DIR})
  foreach(var CMAKE_PREFIX_PATH)
    if(${var})
      string(REPLACE ";" "|" value "${${var}}")
      list(APPEND args -D${var}=${value})
    endif()
  endforeach()
  # This build's own settings (the project's options and paths, such as where the framework is),
  # but not CMake's, nor what find_package and find_* found for this build's compilers.
  set(settings "# This build's settings, for the sub-build that makes the module libraries.\n")
  get_cmake_property(cache_variables CACHE_VARIABLES)
  foreach(var IN LISTS cache_variables)
    get_property(type CACHE ${var} PROPERTY TYPE)
    get_property(help CACHE ${var} PROPERTY HELPSTRING)
    if(NOT type MATCHES "^(BOOL|STRING|PATH)$" OR var MATCHES "^(CMAKE_|_)"
       OR help MATCHES "^(The directory containing a CMake configuration file for|Path to a (file|library|program))")
      continue()
    endif()
    set(value "$CACHE{${var}}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    string(APPEND settings "set(${var} \"${value}\" CACHE ${type} \"\" FORCE)\n")
  endforeach()
  if(se_sdk2_DIR)
    string(APPEND settings "set(se_sdk2_DIR \"${se_sdk2_DIR}\" CACHE PATH \"\" FORCE)\n")
  endif()
  set(settings_file ${CMAKE_BINARY_DIR}/module-win32-threads-settings.cmake)
  # Rewritten only when a setting changed.
  file(WRITE ${settings_file}.new "${settings}")
  configure_file(${settings_file}.new ${settings_file} COPYONLY)
  list(PREPEND args -C ${settings_file})
  ExternalProject_Add(se_sdk2_win32_threads
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${sub_build}
    PREFIX ${CMAKE_BINARY_DIR}/module-win32-threads-stamps
    LIST_SEPARATOR |
    CMAKE_ARGS ${args} ${SE_SDK2_SUB_BUILD_ARGS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${sub_build} --target se_sdk2_modules
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${files}
    INSTALL_COMMAND "")
endfunction()
