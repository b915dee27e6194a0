# Loading the module library runs no code of the module's own: no object of its code may bring a
# dynamic initializer or a load-time constructor. The check reads the object files (the C++
# runtime linked into the Windows DLL has constructors of its own, which are not ours to judge)
# and fails on
#   - a C++ dynamic initializer: a function _GLOBAL__sub_I_... (_GLOBAL__I_... with older
#     compilers), which the compiler makes for a namespace-scope object that is not
#     constant-initialized;
#   - a non-empty section the loader runs entries of: .init_array, .preinit_array, .ctors (where
#     MinGW puts them) and .CRT$XC*/.CRT$XI*, also with a priority suffix (.init_array.00101).
# In a sanitizer build every object carries the sanitizer's own constructor in a prioritized
# section (.init_array.00099 beside a function _sub_I_00099_...); with INSTRUMENTED set such a
# section passes when the object defines that function for its priority.
#
# In a CMakeLists.txt:
#   include(CheckNoInitializers.cmake)        # se_sdk2_add_module does this
#   se_sdk2_check_no_initializers(<target>)   # checks after every link of <target>
# As a script:
#   cmake -DNM=... -DOBJDUMP=... -DINSTRUMENTED=ON|OFF -P CheckNoInitializers.cmake -- OBJECT...

if(NOT CMAKE_SCRIPT_MODE_FILE)
  include(${CMAKE_CURRENT_LIST_DIR}/OwnCodeTargets.cmake)
  # se_sdk2_check_no_initializers(<target>): after each link of <target>, checks the objects of
  # <target> itself and of the project's own object and static libraries that it links, directly
  # or through them. An imported <target> is built, and checked, elsewhere.
  function(se_sdk2_check_no_initializers target)
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      return()
    endif()
    if(NOT CMAKE_NM OR NOT CMAKE_OBJDUMP)
      message(FATAL_ERROR "se_sdk2_check_no_initializers: no nm or objdump for this toolchain")
    endif()
    _se_sdk2_own_code_targets(${target} own)
    set(objects)
    foreach(t IN LISTS own)
      list(APPEND objects $<TARGET_OBJECTS:${t}>)
    endforeach()
    if(TEXTSTASH_SANITIZE OR SE_SDK2_INSTRUMENTED)
      set(instrumented ON)
    else()
      set(instrumented OFF)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DINSTRUMENTED=${instrumented}
              -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE} -- ${objects}
      COMMENT "Checking that no object of ${target} runs code at load"
      COMMAND_EXPAND_LISTS VERBATIM)
  endfunction()
  return()
endif()

# Script mode: the objects are the arguments after "--".
cmake_minimum_required(VERSION 3.25)
set(objects)
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND objects "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
if(NOT objects)
  message(FATAL_ERROR "CheckNoInitializers: no object files given")
endif()

set(faults)
foreach(object IN LISTS objects)
  if(NOT EXISTS ${object})
    message(FATAL_ERROR "CheckNoInitializers: ${object} does not exist")
  endif()
  get_filename_component(name ${object} NAME)

  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_error
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "CheckNoInitializers: nm failed on ${object}: ${nm_error}")
  endif()
  string(REGEX MATCHALL "[^\n ]*_GLOBAL__(sub_)?I_[^\n]*" initializers "${symbols}")
  foreach(symbol IN LISTS initializers)
    list(APPEND faults "${name}: dynamic initializer ${symbol}")
  endforeach()

  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE headers ERROR_VARIABLE objdump_error
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "CheckNoInitializers: objdump -h failed on ${object}: ${objdump_error}")
  endif()
  string(REPLACE ";" "," headers "${headers}")
  string(REPLACE "\n" ";" header_lines "${headers}")
  foreach(line IN LISTS header_lines)
    # "  7 .ctors        00000004  00000000  00000000  00000850  2**2"
    if(NOT line MATCHES "^ *[0-9]+ +([^ ]+) +([0-9a-fA-F]+) ")
      continue()
    endif()
    set(section ${CMAKE_MATCH_1})
    set(size ${CMAKE_MATCH_2})
    if(NOT section MATCHES "^(\\.init_array|\\.preinit_array|\\.ctors|\\.CRT\\$X[CI][A-Z]*)(\\.([0-9]+))?$")
      continue()
    endif()
    set(priority ${CMAKE_MATCH_3})
    if(size MATCHES "^0+$")
      continue()
    endif()
    if(INSTRUMENTED AND priority AND symbols MATCHES "[ \t]_sub_I_${priority}_[0-9]+")
      continue() # the sanitizer's own constructor
    endif()
    list(APPEND faults "${name}: section ${section} holds load-time entries (0x${size} bytes)")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Code of the module would run when the library is loaded:\n  ${text}\n"
                      "Make each object of static storage constant-initialized (SE_CONSTINIT).")
endif()
list(LENGTH objects count)
message(STATUS "CheckNoInitializers: ${count} objects, no load-time code")
