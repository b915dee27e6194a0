# textstash_free_frame_registry_lock(<target>): lets <target> close, when it is freed, the lock
# that libgcc's unwinder makes for its frame registry.
#
# A library linked with the static libgcc registers its exception-unwinding tables with libgcc's
# registry when it loads; with the win32 thread model the registry's lock gets a semaphore then,
# and libgcc never closes it (it expects to live as long as the process), so every load keeps a
# handle. The registry (unwind-dw2-fde.o from libgcc_eh.a) is linked in from a copy whose one
# call of CreateSemaphoreW goes through textstash_unwinder_CreateSemaphoreW instead, which
# module/dll_main.cpp defines: it keeps the handle and closes it when the library is freed.
# The copy defines every symbol of the original, so the linker takes nothing from the archive's.
function(textstash_free_frame_registry_lock target)
  if(NOT WIN32 OR NOT TEXTSTASH_MINGW_THREADS STREQUAL "win32")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_eh.a
                  OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${archive}" OR NOT EXISTS "${archive}")
    message(FATAL_ERROR "textstash_free_frame_registry_lock: ${CMAKE_CXX_COMPILER} has no libgcc_eh.a")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/frame_registry)
  set(object ${dir}/unwind-dw2-fde.o)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_AR} x ${archive} unwind-dw2-fde.o
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym=__imp__CreateSemaphoreW@16=_textstash_unwinder_CreateSemaphoreW
            unwind-dw2-fde.o
    WORKING_DIRECTORY ${dir}
    DEPENDS ${archive}
    COMMENT "Copying libgcc's frame registry with its semaphore made through the library's own hook"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()
