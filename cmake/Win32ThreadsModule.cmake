# zr_TextStash.sem for a Windows build whose compilers use the posix thread model (the win32
# preset: the host and the tests need that model). The library must be built with the win32
# model (cmake/mingw-w64-i686-win32threads.cmake says why), and one build has one compiler, so a
# sub-build of this same project with the win32-model compilers makes the library alone, and
# this build imports it as zr_TextStash: $<TARGET_FILE:zr_TextStash>, dependencies on the target
# and the install then work as for a library built here. The sub-build writes the library (and
# its .debug file) into this build's module folder, where a library built here would be. It runs
# on every build of this one, so an edited source of the module gets into the library; its own
# build tool decides what to rebuild.
include(ExternalProject)

set(TEXTSTASH_SEM_SUB_BUILD ${CMAKE_BINARY_DIR}/module-win32-threads)
ExternalProject_Add(zr_TextStash_win32_threads
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TEXTSTASH_SEM_SUB_BUILD}
  PREFIX ${CMAKE_CURRENT_BINARY_DIR}/win32-threads
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686-win32threads.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
             -DTEXTSTASH_HOST=OFF -DTEXTSTASH_TESTS=OFF -DTEXTSTASH_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${TEXTSTASH_SEM_SUB_BUILD} --target zr_TextStash
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/zr_TextStash.sem
  INSTALL_COMMAND "")

add_library(zr_TextStash MODULE IMPORTED GLOBAL)
set_target_properties(zr_TextStash PROPERTIES IMPORTED_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/zr_TextStash.sem)
add_dependencies(zr_TextStash zr_TextStash_win32_threads)
