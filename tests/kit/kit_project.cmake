# A new module project as its author makes it: `modhost new` writes it into WORK/project, then it
# is configured, built and tested out of tree, against the framework installed from this build
# (MODE=installed: cmake --install into WORK/prefix, find_package) or against the framework's
# sources (MODE=subdirectory: add_subdirectory). Its own CTest runs modhost validate on it (and
# the session's golden trace, and a render against its reference); on Windows the library is also loaded and freed 1200 times.
#
# cmake -DMODE=installed|subdirectory -DWORK=... -DBUILD=<this build> -DSOURCE=<this tree>
#       -DMODHOST=... -DRENDER_IN=<a sound file> [-DEMULATOR=...] [-DTOOLCHAIN=<file name>] [-DBUILD_TYPE=...]
#       [-DWINEPREFIX=...] [-DUNLOAD_CYCLES=...] -P kit_project.cmake
cmake_minimum_required(VERSION 3.25)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kit (${MODE}): ${what} failed (${rc}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(name kit_module)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(project ${WORK}/project)
set(build ${WORK}/build)

step("modhost new" ${EMULATOR} ${MODHOST} new ${name} ${project})
foreach(file CMakeLists.txt README.md session.modhost session.golden src/entry_points.cpp)
  if(NOT EXISTS ${project}/${file})
    message(FATAL_ERROR "kit (${MODE}): modhost new wrote no ${file}")
  endif()
endforeach()
# A second time into the same folder: refused, nothing overwritten.
file(READ ${project}/CMakeLists.txt before)
file(APPEND ${project}/README.md "the author's own line\n")
execute_process(COMMAND ${EMULATOR} ${MODHOST} new other_name ${project} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(READ ${project}/CMakeLists.txt after)
file(READ ${project}/README.md readme)
if(NOT rc EQUAL 2 OR NOT out MATCHES "holds files already" OR NOT before STREQUAL after
   OR NOT readme MATCHES "the author's own line\n$")
  message(FATAL_ERROR "kit (${MODE}): modhost new into a folder that holds files: status ${rc}, expected 2 and nothing written:\n${out}")
endif()

# A null test of the module's render, as its author adds one: the reference is written from the
# built module's render (--compare-update) before the project's CTest compares with it.
file(COPY_FILE ${RENDER_IN} ${project}/render_in.wav)
file(APPEND ${project}/CMakeLists.txt "modhost_add_render_test(${name} IN render_in.wav REFERENCE render_ref.wav BLOCK 64)\n")

set(configure -S ${project} -B ${build} -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
if(MODE STREQUAL "installed")
  set(prefix ${WORK}/prefix)
  step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
  foreach(file share/se_sdk2/cmake/se_sdk2Config.cmake lib/libse_sdk2.a include/se_sdk2/SEModule_base.h)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "kit (${MODE}): the install holds no ${file}")
    endif()
  endforeach()
  list(APPEND configure -DCMAKE_PREFIX_PATH=${prefix})
  if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${prefix}/share/se_sdk2/toolchains/${TOOLCHAIN})
  endif()
else()
  list(APPEND configure -DSE_SDK2_SOURCE_DIR=${SOURCE}/sdk/se_sdk2 -DMODHOST_EXECUTABLE=${MODHOST})
  if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/${TOOLCHAIN})
  endif()
endif()
if(WINEPREFIX)
  list(APPEND configure -DMODHOST_WINEPREFIX=${WINEPREFIX})
endif()
step("configuring the project" ${CMAKE_COMMAND} ${configure})
# The project sees the framework and nothing else of this tree.
foreach(leak textstash_warnings textstash_third_party test_support modhost_core)
  if(EXISTS ${build}/build.ninja)
    file(STRINGS ${build}/build.ninja hits REGEX "${leak}")
    if(hits)
      message(FATAL_ERROR "kit (${MODE}): the project's build refers to ${leak}, a target of the framework's own tree")
    endif()
  endif()
endforeach()
step("building the project" ${CMAKE_COMMAND} --build ${build})
file(GLOB_RECURSE library ${build}/${name}.sem)
list(GET library 0 library)
step("writing the render's reference" ${EMULATOR} ${MODHOST} render ${library} --in ${project}/render_in.wav
     --out ${WORK}/render_checked.wav --compare ${project}/render_ref.wav --compare-update)
step("the project's tests" ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
set(tests_output "${step_output}")
foreach(test validate_${name} golden_session render_render_ref)
  if(NOT tests_output MATCHES "Test +#[0-9]+: ${test} [.]+ +Passed")
    message(FATAL_ERROR "kit (${MODE}): the project's CTest did not pass ${test}:\n${tests_output}")
  endif()
endforeach()

if(UNLOAD_CYCLES)
  step("1200 load/free cycles" ${EMULATOR} ${UNLOAD_CYCLES} --any ${build}/${name}.sem 1200)
  message(STATUS "${step_output}")
endif()
message(STATUS "kit (${MODE}): the new module project built, validated and tested")
