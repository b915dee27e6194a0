# How the Windows module library is built to ship: small, and without its debug information.
# Both functions change nothing on the Linux targets, whose libraries are for tests and debugging.

include(${CMAKE_CURRENT_LIST_DIR}/OwnCodeTargets.cmake)

# se_sdk2_build_for_size(<target>): puts each function and object of the code of <target> in a
# section of its own and lets the linker drop those that nothing refers to. The C++ runtime linked
# into the DLL is most of its size; its sections that unwind information refers to stay (the
# Windows linker keeps all of .eh_frame), so this trims mainly the project's own code.
function(se_sdk2_build_for_size target)
  if(NOT WIN32)
    return()
  endif()
  _se_sdk2_own_code_targets(${target} own)
  foreach(t IN LISTS own)
    target_compile_options(${t} PRIVATE -ffunction-sections -fdata-sections)
  endforeach()
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()

# se_sdk2_strip_debug(<target>): after each link, moves the debug information of <target> into
# <file>.debug beside it (the project's own code is compiled with -g for it, which changes no
# generated code), strips the library, and leaves in it a .gnu_debuglink section that names the
# .debug file and its checksum, which gdb follows to find the symbols again.
function(se_sdk2_strip_debug target)
  if(NOT WIN32)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "se_sdk2_strip_debug: no objcopy for this toolchain (CMAKE_OBJCOPY)")
  endif()
  _se_sdk2_own_code_targets(${target} own)
  foreach(t IN LISTS own)
    target_compile_options(${t} PRIVATE -g)
  endforeach()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all ${file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    COMMENT "Moving the debug information of ${target} into a .debug file beside it"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${file}.debug)
endfunction()
