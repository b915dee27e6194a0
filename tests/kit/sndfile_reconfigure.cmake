# Configuring a win32 build again once libsndfile has been built finds it: this tree is configured
# for win32 (without the tests) with MODHOST_SNDFILE_ROOT an empty folder, as before
# scripts/build-libsndfile-win32 has run, and must say at the end that its modhost cannot render
# and how to mend that; then the built libsndfile is copied into the folder, the same build folder
# is configured again (no --fresh) and must find it there, and the sound-file code must compile
# against it (with the build machine's /usr/include on the path it does not).
#
# cmake -DSOURCE=<this tree> -DSNDFILE=<a libsndfile-win32 build> -DWORK=... -P sndfile_reconfigure.cmake
cmake_minimum_required(VERSION 3.25)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sndfile_reconfigure: ${what} failed (${rc}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/libsndfile-win32)
set(build ${WORK}/build)
file(MAKE_DIRECTORY ${root})
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-i686.cmake
    -DCMAKE_BUILD_TYPE=Release -DTEXTSTASH_TESTS=OFF -DMODHOST_SNDFILE_ROOT=${root})

step("the first configure" ${configure})
string(FIND "${step_output}" "cannot render" warned REVERSE)
string(FIND "${step_output}" "Configuring done" done REVERSE)
if(warned EQUAL -1 OR NOT step_output MATCHES "scripts/build-libsndfile-win32")
  message(FATAL_ERROR "sndfile_reconfigure: without libsndfile the configure did not say that modhost cannot render "
                      "and how to mend it:\n${step_output}")
endif()
# Its last word: after every other message of the configure.
string(FIND "${step_output}" "-- modhost plots" last_status REVERSE)
if(warned LESS last_status OR warned GREATER done)
  message(FATAL_ERROR "sndfile_reconfigure: the warning is not the configure's last word:\n${step_output}")
endif()

file(COPY ${SNDFILE}/include ${SNDFILE}/lib DESTINATION ${root})
step("the configure after libsndfile was built" ${configure})
if(NOT step_output MATCHES "modhost sound files: ${root}/lib/" OR step_output MATCHES "cannot render")
  message(FATAL_ERROR "sndfile_reconfigure: configuring again did not find libsndfile in ${root}:\n${step_output}")
endif()
step("compiling the sound-file code" ${CMAKE_COMMAND} --build ${build} --target modhost_media -j3)
message(STATUS "sndfile_reconfigure: found on configuring again, and compiled")
