# The version for code that shows it, and the release package of the module.
#
# The version has one source, project(... VERSION ...): the DLL's version resource
# (sdk/se_sdk2/module_library/version.rc.in, filled by se_sdk2_add_module), the package's name and textstash_version.h are all made from it.

# textstash_version.h: TEXTSTASH_VERSION ("1.2.3") and its three numbers, for any target that
# links textstash_version.
set(TEXTSTASH_VERSION_INCLUDE ${CMAKE_BINARY_DIR}/generated/version)
file(CONFIGURE OUTPUT ${TEXTSTASH_VERSION_INCLUDE}/textstash_version.h @ONLY CONTENT [[
// Made by CMake from the project's version; do not edit.
#ifndef TEXTSTASH_VERSION_H
#define TEXTSTASH_VERSION_H

#define TEXTSTASH_VERSION "@PROJECT_VERSION@"
#define TEXTSTASH_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
#define TEXTSTASH_VERSION_MINOR @PROJECT_VERSION_MINOR@
#define TEXTSTASH_VERSION_PATCH @PROJECT_VERSION_PATCH@

#endif
]])
add_library(textstash_version INTERFACE)
target_include_directories(textstash_version INTERFACE ${TEXTSTASH_VERSION_INCLUDE})

# The package is the Windows module for its users: `cmake --build --preset win32 --target package`
# makes zr_TextStash-<version>-win32.zip in the build folder, holding one folder of that name with
# the DLL, the user guide and the licence. The guide and the licence get Windows line ends, so
# that Notepad shows them as they are written.
if(NOT WIN32)
  return()
endif()

set(TEXTSTASH_PACKAGE_NAME zr_TextStash-${PROJECT_VERSION}-win32)
set(package_files ${CMAKE_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/docs/USER_GUIDE.txt.in ${package_files}/USER_GUIDE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${package_files}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# Only what the package names goes in: its own component, which a plain `cmake --install` leaves
# out. The DLL is the one the build has stripped; its .debug file stays in the build folder.
install(FILES $<TARGET_FILE:zr_TextStash> ${package_files}/USER_GUIDE.txt ${package_files}/LICENSE.txt
        DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zr_TextStash)
set(CPACK_PACKAGE_VENDOR "The TextStash developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "zr_TextStash: a text copy and paste module")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${TEXTSTASH_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};package;/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
