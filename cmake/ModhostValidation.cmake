# modhost_add_validation(<module target> [NAME <test>] [MODULE <index>] [JUNIT <file>]
#                        [ARGS <argument>...] [WINEPREFIX <folder>] [FIXTURES_REQUIRED <fixture>...])
#
# Adds a CTest test that runs `modhost validate` on the module library <module target> builds: it
# passes when no check fails, crashes or times out, and leaves a JUnit report for a CI server
# (default <build folder>/<test>.xml). NAME defaults to validate_<module target>, MODULE to 0; ARGS
# go to modhost validate as they are (--include, --timeout, --seed ...).
#
# In a 32-bit Windows build modhost.exe runs under the cross-compiling emulator (Wine), and so do
# the checks' children it starts. WINEPREFIX names the Wine prefix to run in, FIXTURES_REQUIRED the
# fixture that creates it.
function(modhost_add_validation target)
  cmake_parse_arguments(ARG "" "NAME;MODULE;JUNIT;WINEPREFIX" "ARGS;FIXTURES_REQUIRED" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "modhost_add_validation: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET modhost)
    message(FATAL_ERROR "modhost_add_validation: there is no modhost target (TEXTSTASH_HOST is OFF)")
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
  # The target name as the command: CMake runs the built modhost, through the emulator when there
  # is one.
  add_test(NAME ${ARG_NAME}
           COMMAND modhost validate $<TARGET_FILE:${target}> --module ${ARG_MODULE} --junit ${ARG_JUNIT} ${ARG_ARGS})
  # Every check may run to its own time limit (30 s by default).
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900 LABELS validation)
  if(ARG_FIXTURES_REQUIRED)
    set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}")
  endif()
  if(WIN32 AND ARG_WINEPREFIX)
    set_tests_properties(${ARG_NAME} PROPERTIES
      ENVIRONMENT "WINEPREFIX=${ARG_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  endif()
endfunction()
