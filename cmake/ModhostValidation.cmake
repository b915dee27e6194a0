# CTest tests that run modhost on a module library a project builds.
#
# modhost_add_validation(<module target> [NAME <test>] [MODULE <index>] [JUNIT <file>]
#                        [ARGS <argument>...] [WINEPREFIX <folder>] [FIXTURES_REQUIRED <fixture>...])
#
# Adds a CTest test that runs `modhost validate` on the module library <module target> builds: it
# passes when no check fails, crashes or times out, and leaves a JUnit report for a CI server
# (default <build folder>/<test>.xml). NAME defaults to validate_<module target>, MODULE to 0; ARGS
# go to modhost validate as they are (--include, --timeout, --seed ...).
#
# modhost_add_golden_test(<module target> SCRIPT <file> GOLDEN <file> [NAME <test>] [ARGS <argument>...]
#                         [WINEPREFIX <folder>] [FIXTURES_REQUIRED <fixture>...])
#
# Adds a CTest test that runs the session SCRIPT on the library with `modhost run` and passes when
# its calls are exactly those the golden trace GOLDEN holds. NAME defaults to golden_<script's
# name>; ARGS go to modhost run (--sample-rate, --block-size ...). After a deliberate change,
# `modhost run LIB SCRIPT --golden FILE --golden-update` writes the file anew.
#
# modhost_add_bench_test(<module target> [NAME <test>] [MODULE <index>] [SCRIPT <file>] [ARGS <argument>...]
#                        [WINEPREFIX <folder>] [FIXTURES_REQUIRED <fixture>...])
#
# Adds a CTest test that runs `modhost bench` on the library and passes when its process calls
# compute on no subnormal number, for noise, silence and the silence after a loud burst (bench's
# status 1 fails it). It asserts no time. NAME defaults to bench_<module target>; SCRIPT runs
# first (pin values); ARGS go to modhost bench (--block, --rate ...), with `--seconds 0.5`, which
# keeps the test short, unless they give --seconds.
#
# modhost_add_response_test(<module target> EXPECT <HZ:DB[:TOL]>... [NAME <test>] [MODULE <index>]
#                           [SCRIPT <file>] [ARGS <argument>...] [WINEPREFIX <folder>]
#                           [FIXTURES_REQUIRED <fixture>...])
#
# Adds a CTest test that runs `modhost response` on the library and passes when the magnitude of
# every sample output lies within TOL dB (default 0.1) of DB at each HZ of EXPECT. NAME defaults to
# response_<module target>; ARGS go to modhost response (--rate, --in, --out ...).
#
# modhost_add_render_test(<module target> IN <file> REFERENCE <file> [NAME <test>] [SCRIPT <file>]
#                         [BLOCK <frames>] [TOLERANCE <difference>] [MODULE <index>] [ARGS <argument>...]
#                         [WINEPREFIX <folder>] [FIXTURES_REQUIRED <fixture>...])
#
# Adds a CTest test that renders the sound file IN through the library with `modhost render` (OUT
# is <build folder>/<test>.wav) and passes when OUT holds the samples of REFERENCE, frame for frame
# and channel for channel at the same rate, each within TOLERANCE (default 0: exactly). SCRIPT is
# the render's script, BLOCK its block size (default 1024), MODULE the module's index; ARGS go to
# modhost render (--rate, --format ...). NAME defaults to render_<REFERENCE's name>. A failure
# prints the largest difference, its frame, channel and time, and how many samples lie beyond
# the tolerance. To write REFERENCE from a render whose output you have checked (listened to,
# plotted with --plot), run the same render with `--compare REFERENCE --compare-update`.
#
# The modhost that runs: the modhost target of this build if there is one, else the one of the
# se_sdk2 package (se_sdk2::modhost), else MODHOST_EXECUTABLE (a cache variable, found on the PATH
# when not set). In a 32-bit Windows build modhost.exe runs under the cross-compiling emulator
# (Wine), and so do the children it starts. WINEPREFIX names the Wine prefix to run in,
# FIXTURES_REQUIRED the fixture that creates it; without them the tests share the prefix
# MODHOST_WINEPREFIX (a cache variable) when it is set, else a prefix in the build folder, made once
# by a test of its own.
#
# For a test of your own that runs modhost (a CMake script that renders, say):
#   modhost_command(<variable>)   the command that runs modhost, as a list (Wine's first on Windows)
#   modhost_test_environment(<test> <Wine prefix or ""> <fixtures or "">)   what such a test needs
#                                 on Windows: the Wine prefix, as for the tests above
#
# In the sub-build that se_sdk2_add_module runs for Windows libraries they add nothing.
include_guard(GLOBAL)

set(MODHOST_WINEPREFIX "" CACHE PATH "The Wine prefix that modhost's tests run in on Windows (default: one in the build folder)")

# The command that runs modhost, as add_test takes it.
function(modhost_command out)
  set(program "")
  if(TARGET modhost)
    get_target_property(imported modhost IMPORTED)
    if(NOT imported)
      # This build's own modhost.
      set(program $<TARGET_FILE:modhost>)
    endif()
  endif()
  if(NOT program AND TARGET se_sdk2::modhost)
    get_target_property(program se_sdk2::modhost IMPORTED_LOCATION)
  elseif(NOT program)
    find_program(MODHOST_EXECUTABLE NAMES modhost modhost.exe)
    if(NOT MODHOST_EXECUTABLE)
      message(FATAL_ERROR "modhost_add_validation: no modhost: this build has no modhost target, the se_sdk2 "
                          "package found holds none, and none is on the PATH; set MODHOST_EXECUTABLE "
                          "to the modhost program")
    endif()
    set(program ${MODHOST_EXECUTABLE})
  endif()
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out} ${CMAKE_CROSSCOMPILING_EMULATOR} ${program} PARENT_SCOPE)
  else()
    set(${out} ${program} PARENT_SCOPE)
  endif()
endfunction()

# What a test that runs modhost needs on Windows: the Wine prefix and its fixture.
function(modhost_test_environment test wineprefix fixtures)
  if(fixtures)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(NOT WIN32)
    return()
  endif()
  if(NOT wineprefix AND MODHOST_WINEPREFIX)
    set(wineprefix ${MODHOST_WINEPREFIX})
  elseif(NOT wineprefix)
    set(wineprefix ${CMAKE_BINARY_DIR}/wineprefix)
    get_property(made GLOBAL PROPERTY _MODHOST_WINE_PREFIX_TEST)
    if(NOT made)
      set_property(GLOBAL PROPERTY _MODHOST_WINE_PREFIX_TEST ON)
      add_test(NAME modhost_wine_prefix COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${wineprefix}
               ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0)
      set_tests_properties(modhost_wine_prefix PROPERTIES FIXTURES_SETUP modhost_wine TIMEOUT 300)
    endif()
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED modhost_wine)
  endif()
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${wineprefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()

function(modhost_add_validation target)
  if(SE_SDK2_MODULE_SUB_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;MODULE;JUNIT;WINEPREFIX" "ARGS;FIXTURES_REQUIRED" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "modhost_add_validation: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME validate_${target})
  endif()
  if(NOT DEFINED ARG_MODULE)
    set(ARG_MODULE 0)
  endif()
  if(NOT ARG_JUNIT)
    set(ARG_JUNIT ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.xml)
  endif()
  modhost_command(command)
  add_test(NAME ${ARG_NAME}
           COMMAND ${command} validate $<TARGET_FILE:${target}> --module ${ARG_MODULE} --junit ${ARG_JUNIT} ${ARG_ARGS})
  # Every check may run to its own time limit (30 s by default).
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900 LABELS validation)
  modhost_test_environment(${ARG_NAME} "${ARG_WINEPREFIX}" "${ARG_FIXTURES_REQUIRED}")
endfunction()

function(modhost_add_golden_test target)
  if(SE_SDK2_MODULE_SUB_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;SCRIPT;GOLDEN;WINEPREFIX" "ARGS;FIXTURES_REQUIRED" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "modhost_add_golden_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SCRIPT OR NOT ARG_GOLDEN)
    message(FATAL_ERROR "modhost_add_golden_test: name the session (SCRIPT) and its golden trace (GOLDEN)")
  endif()
  get_filename_component(ARG_SCRIPT ${ARG_SCRIPT} ABSOLUTE)
  get_filename_component(ARG_GOLDEN ${ARG_GOLDEN} ABSOLUTE)
  if(NOT ARG_NAME)
    get_filename_component(script_name ${ARG_SCRIPT} NAME_WE)
    set(ARG_NAME golden_${script_name})
  endif()
  modhost_command(command)
  add_test(NAME ${ARG_NAME}
           COMMAND ${command} run $<TARGET_FILE:${target}> ${ARG_SCRIPT} --quiet --golden ${ARG_GOLDEN} ${ARG_ARGS})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 300)
  modhost_test_environment(${ARG_NAME} "${ARG_WINEPREFIX}" "${ARG_FIXTURES_REQUIRED}")
endfunction()

# The test of a measuring command (bench, response) on a module library.
function(_modhost_measure_test command target name module script)
  set(arguments ${command} $<TARGET_FILE:${target}> --module ${module})
  if(script)
    get_filename_component(script ${script} ABSOLUTE)
    list(APPEND arguments --script ${script})
  endif()
  modhost_command(program)
  add_test(NAME ${name} COMMAND ${program} ${arguments} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

function(modhost_add_bench_test target)
  if(SE_SDK2_MODULE_SUB_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;MODULE;SCRIPT;WINEPREFIX" "ARGS;FIXTURES_REQUIRED" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "modhost_add_bench_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME bench_${target})
  endif()
  if(NOT DEFINED ARG_MODULE)
    set(ARG_MODULE 0)
  endif()
  if(NOT "--seconds" IN_LIST ARG_ARGS)
    list(APPEND ARG_ARGS --seconds 0.5)
  endif()
  _modhost_measure_test(bench ${target} ${ARG_NAME} ${ARG_MODULE} "${ARG_SCRIPT}" ${ARG_ARGS})
  modhost_test_environment(${ARG_NAME} "${ARG_WINEPREFIX}" "${ARG_FIXTURES_REQUIRED}")
endfunction()

function(modhost_add_response_test target)
  if(SE_SDK2_MODULE_SUB_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;MODULE;SCRIPT;WINEPREFIX" "EXPECT;ARGS;FIXTURES_REQUIRED" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "modhost_add_response_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_EXPECT)
    message(FATAL_ERROR "modhost_add_response_test: name what the response must be (EXPECT HZ:DB[:TOL] ...)")
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME response_${target})
  endif()
  if(NOT DEFINED ARG_MODULE)
    set(ARG_MODULE 0)
  endif()
  set(expects)
  foreach(expect IN LISTS ARG_EXPECT)
    list(APPEND expects --expect ${expect})
  endforeach()
  _modhost_measure_test(response ${target} ${ARG_NAME} ${ARG_MODULE} "${ARG_SCRIPT}" ${expects} ${ARG_ARGS})
  modhost_test_environment(${ARG_NAME} "${ARG_WINEPREFIX}" "${ARG_FIXTURES_REQUIRED}")
endfunction()

function(modhost_add_render_test target)
  if(SE_SDK2_MODULE_SUB_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;IN;REFERENCE;SCRIPT;BLOCK;TOLERANCE;MODULE;WINEPREFIX" "ARGS;FIXTURES_REQUIRED"
                        ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "modhost_add_render_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_IN OR NOT ARG_REFERENCE)
    message(FATAL_ERROR "modhost_add_render_test: name the input file (IN) and the reference (REFERENCE)")
  endif()
  get_filename_component(ARG_IN ${ARG_IN} ABSOLUTE)
  get_filename_component(ARG_REFERENCE ${ARG_REFERENCE} ABSOLUTE)
  if(NOT ARG_NAME)
    get_filename_component(reference_name ${ARG_REFERENCE} NAME_WE)
    set(ARG_NAME render_${reference_name})
  endif()
  set(options --in ${ARG_IN} --out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.wav --compare ${ARG_REFERENCE})
  if(ARG_SCRIPT)
    get_filename_component(ARG_SCRIPT ${ARG_SCRIPT} ABSOLUTE)
    list(APPEND options --script ${ARG_SCRIPT})
  endif()
  foreach(setting BLOCK:--block TOLERANCE:--tolerance MODULE:--module)
    string(REPLACE ":" ";" setting ${setting})
    list(GET setting 0 key)
    list(GET setting 1 option)
    if(DEFINED ARG_${key})
      list(APPEND options ${option} ${ARG_${key}})
    endif()
  endforeach()
  modhost_command(command)
  add_test(NAME ${ARG_NAME} COMMAND ${command} render $<TARGET_FILE:${target}> ${options} ${ARG_ARGS})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 300)
  modhost_test_environment(${ARG_NAME} "${ARG_WINEPREFIX}" "${ARG_FIXTURES_REQUIRED}")
endfunction()
