# Opens the release zip as a user would and checks what it holds: exactly the DLL, the user guide
# and the licence in one folder named after the package; the DLL stripped, carrying the version
# and exporting and importing only what the host and Windows provide; and the DLL taken from the
# zip running the example session in modhost under Wine.
#
# cmake -DZIP=... -DPACKAGE_NAME=... -DVERSION=... -DWORK=... -DBUILT_SEM=... -DOBJDUMP=...
#       -DOBJCOPY=... -DSTRINGS=... -DCHECK_EXPORTS=... -DMODHOST=... -DWINE_RUN=... -DWINEPREFIX=...
#       -DEXAMPLE=... -DMAX_SEM_BYTES=... -P check_package.cmake
cmake_minimum_required(VERSION 3.25)

function(fail text)
  message(FATAL_ERROR "package check: ${text}")
endfunction()

get_filename_component(zip_name ${ZIP} NAME)
if(NOT zip_name STREQUAL "${PACKAGE_NAME}.zip" OR NOT PACKAGE_NAME STREQUAL "zr_TextStash-${VERSION}-win32")
  fail("the package is ${zip_name}, expected zr_TextStash-${VERSION}-win32.zip")
endif()
if(NOT EXISTS ${ZIP})
  fail("${ZIP} was not made")
endif()

set(expected_files
  ${PACKAGE_NAME}/LICENSE.txt
  ${PACKAGE_NAME}/USER_GUIDE.txt
  ${PACKAGE_NAME}/zr_TextStash.sem)

# The listing, as the archive's own table of contents says it.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot list ${ZIP}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(listed_files "")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "" OR entry MATCHES "/$")
    continue()
  endif()
  list(APPEND listed_files ${entry})
endforeach()
list(SORT listed_files)
if(NOT listed_files STREQUAL expected_files)
  fail("the zip lists '${listed_files}', expected exactly '${expected_files}'")
endif()

# Unpacked into a fresh folder: the same files, and nothing else.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot unpack ${ZIP}")
endif()
file(GLOB_RECURSE unpacked RELATIVE ${WORK} LIST_DIRECTORIES false ${WORK}/*)
list(SORT unpacked)
if(NOT unpacked STREQUAL expected_files)
  fail("unpacking gave '${unpacked}', expected exactly '${expected_files}'")
endif()
set(dir ${WORK}/${PACKAGE_NAME})
set(sem ${dir}/zr_TextStash.sem)

# The DLL is the one the build made and stripped; its debug information stays beside the built
# one, named by the debug link.
file(SHA256 ${sem} packed_hash)
file(SHA256 ${BUILT_SEM} built_hash)
if(NOT packed_hash STREQUAL built_hash)
  fail("the DLL in the zip differs from ${BUILT_SEM}")
endif()
file(SIZE ${sem} sem_bytes)
if(sem_bytes GREATER MAX_SEM_BYTES)
  fail("the DLL has ${sem_bytes} bytes, more than ${MAX_SEM_BYTES}")
endif()
execute_process(COMMAND ${OBJDUMP} -h ${sem} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("objdump -h failed on ${sem}")
endif()
if(sections MATCHES "[ \t](\\.debug_[a-z_]+)")
  fail("the DLL still carries debug section ${CMAKE_MATCH_1}")
endif()
if(NOT sections MATCHES "\\.gnu_debuglink")
  fail("the DLL has no debug link")
endif()
execute_process(COMMAND ${OBJCOPY} --dump-section .gnu_debuglink=${WORK}/debuglink ${sem} ${WORK}/debuglink-dll
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot read the debug link of ${sem}")
endif()
file(STRINGS ${WORK}/debuglink link_name LIMIT_COUNT 1)
file(REMOVE ${WORK}/debuglink ${WORK}/debuglink-dll)
if(NOT link_name STREQUAL "zr_TextStash.sem.debug")
  fail("the debug link names '${link_name}', expected zr_TextStash.sem.debug")
endif()
execute_process(COMMAND ${OBJDUMP} -h ${BUILT_SEM}.debug OUTPUT_VARIABLE debug_sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT debug_sections MATCHES "\\.debug_info")
  fail("${BUILT_SEM}.debug holds no debug information")
endif()

# Exactly the two entry points out, only Windows' own DLLs in, a version resource.
execute_process(COMMAND ${CMAKE_COMMAND} -DSEM=${sem} -DWIN32_TARGET=ON -DOBJDUMP=${OBJDUMP} -DSTRINGS=${STRINGS}
                        -P ${CHECK_EXPORTS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("the DLL in the zip: ${out}")
endif()
# The version resource carries the project's version, as Explorer's Details tab shows it.
execute_process(COMMAND ${STRINGS} -el ${sem} OUTPUT_VARIABLE wide)
string(REPLACE "\n" ";" wide_lines "${wide}")
foreach(field FileVersion ProductVersion)
  list(FIND wide_lines ${field} at)
  if(at LESS 0)
    fail("the version resource has no ${field}")
  endif()
  math(EXPR at "${at} + 1")
  list(GET wide_lines ${at} value)
  if(NOT value STREQUAL VERSION)
    fail("the version resource's ${field} is '${value}', expected '${VERSION}'")
  endif()
endforeach()

# The guide and the licence: Windows line ends (read as bytes, since file(READ) drops carriage
# returns), the version and the pins named.
foreach(doc USER_GUIDE.txt LICENSE.txt)
  file(READ ${dir}/${doc} hex HEX)
  string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
  string(REGEX MATCHALL " 0a" line_ends "${bytes}")
  string(REGEX MATCHALL " 0d 0a" crlf_ends "${bytes}")
  list(LENGTH line_ends lines)
  list(LENGTH crlf_ends crlf_lines)
  if(lines EQUAL 0 OR NOT lines EQUAL crlf_lines)
    fail("${doc} has ${lines} lines, ${crlf_lines} of them with Windows line ends")
  endif()
endforeach()
file(READ ${dir}/USER_GUIDE.txt guide)
file(READ ${dir}/LICENSE.txt licence)
foreach(word "zr_TextStash ${VERSION}" IO_TEXT COPY PASTE BUFFER "modules folder" "Properties")
  string(FIND "${guide}" "${word}" at)
  if(at LESS 0)
    fail("the user guide does not mention '${word}'")
  endif()
endforeach()
if(NOT licence MATCHES "^MIT License" OR NOT licence MATCHES "The TextStash developers")
  fail("LICENSE.txt is not the project's MIT licence")
endif()

# The DLL from the zip, loaded by the Windows modhost under Wine, runs the example session.
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} ${WINE_RUN} ${MODHOST} run ${sem} ${EXAMPLE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("modhost run on the packed DLL exited with ${rc}:\n${out}\n${err}")
endif()
if(NOT out MATCHES "GAM_SET_PIN_TEXT pin=3 BUFFER \"Hello, TextStash!\".*BUFFER = \"Hello, TextStash!\"")
  fail("the example session did not leave \"Hello, TextStash!\" in BUFFER:\n${out}")
endif()
message(STATUS "${zip_name}: ${listed_files}; zr_TextStash.sem ${sem_bytes} bytes; example session passed")
