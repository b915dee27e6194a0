# A new module project as its author makes it: `modhost new` writes it into WORK/project, then it
# is configured with no options but where the framework is, built and tested out of tree, against
# the package (MODE=installed: this tree configured with the kit preset of the target, which builds
# the package alone and none of the tests, built and installed into WORK/prefix; find_package) or
# against the framework's sources (MODE=subdirectory: add_subdirectory). The project must come out
# a release build, with SSE2 arithmetic on 32-bit x86, showing the family's property words; its own
# CTest validates it, holds it to its golden session and renders a signal at several block sizes
# against the output worked out by its test (bit for bit between block sizes), and against a
# reference file written from its first render (a null test). On Windows the
# library is also loaded and freed 1200 times.
#
# cmake -DMODE=installed|subdirectory -DWORK=... -DSOURCE=<this tree>
#       -DMODHOST=... -DKIT_PRESET=<kit preset> -DRENDER_IN=<a sound file> [-DEMULATOR=...] [-DTOOLCHAIN=<file name>]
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

set(configure -S ${project} -B ${build} -G Ninja)
if(MODE STREQUAL "installed")
  # The package alone: the kit preset of this target, built and installed. None of the tests.
  set(package_build ${WORK}/package-build)
  set(prefix ${WORK}/prefix)
  step("configuring the package (cmake --preset ${KIT_PRESET})" ${CMAKE_COMMAND} -S ${SOURCE} --preset ${KIT_PRESET}
       -B ${package_build})
  step("building the package" ${CMAKE_COMMAND} --build ${package_build} -j3)
  file(STRINGS ${package_build}/build.ninja gtest LIMIT_COUNT 1 REGEX "gtest")
  if(EXISTS ${package_build}/tests OR gtest)
    message(FATAL_ERROR "kit (${MODE}): the package's build builds the tests (${package_build})")
  endif()
  step("cmake --install" ${CMAKE_COMMAND} --install ${package_build} --prefix ${prefix})
  foreach(file share/se_sdk2/cmake/se_sdk2Config.cmake lib/libse_sdk2.a include/se_sdk2/SEModule_base.h
               bin/modhost${CMAKE_EXECUTABLE_SUFFIX})
    if(NOT EXISTS ${prefix}/${file} AND NOT EXISTS ${prefix}/${file}.exe)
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
# A release build with no option asking for it, and on 32-bit x86 SSE2 arithmetic with the stack
# realigned, in every build that compiles the module (on Windows a sub-build of its own).
file(GLOB_RECURSE ninja_files ${build}/build.ninja ${build}/*/build.ninja)
set(module_compiles 0)
foreach(ninja IN LISTS ninja_files)
  file(STRINGS ${ninja} lines)
  set(in_module OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^build [^:]*AudioModule\\.cpp[^:]*:")
      set(in_module ON)
    elseif(in_module AND line MATCHES "^  FLAGS = (.*)")
      set(flags "${CMAKE_MATCH_1}")
      set(in_module OFF)
      math(EXPR module_compiles "${module_compiles} + 1")
      if(NOT flags MATCHES "(^| )-O[23s]( |$)")
        message(FATAL_ERROR "kit (${MODE}): the module is compiled without optimization (${ninja}): ${flags}")
      endif()
      if(TOOLCHAIN AND NOT flags MATCHES "-msse2 -mfpmath=sse -mstackrealign")
        message(FATAL_ERROR "kit (${MODE}): the 32-bit module is compiled without SSE2 maths (${ninja}): ${flags}")
      endif()
    endif()
  endforeach()
endforeach()
if(module_compiles EQUAL 0)
  message(FATAL_ERROR "kit (${MODE}): no compile of src/AudioModule.cpp in ${ninja_files}")
endif()
step("modhost info" ${EMULATOR} ${MODHOST} info ${build}/${name}.sem)
if(NOT step_output MATCHES "word_a=0x200 word_b=0x100 common_word=0x8b6")
  message(FATAL_ERROR "kit (${MODE}): the module does not show the family's property words:\n${step_output}")
endif()
file(GLOB_RECURSE library ${build}/${name}.sem)
list(GET library 0 library)
step("writing the render's reference" ${EMULATOR} ${MODHOST} render ${library} --in ${project}/render_in.wav
     --out ${WORK}/render_checked.wav --compare ${project}/render_ref.wav --compare-update)
step("the project's tests" ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
set(tests_output "${step_output}")
foreach(test validate_${name} golden_session render_reference render_render_ref)
  if(NOT tests_output MATCHES "Test +#[0-9]+: ${test} [.]+ +Passed")
    message(FATAL_ERROR "kit (${MODE}): the project's CTest did not pass ${test}:\n${tests_output}")
  endif()
endforeach()

if(UNLOAD_CYCLES)
  step("1200 load/free cycles" ${EMULATOR} ${UNLOAD_CYCLES} --any ${build}/${name}.sem 1200)
  message(STATUS "${step_output}")
endif()
message(STATUS "kit (${MODE}): the new module project built, validated and tested")
