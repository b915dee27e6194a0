# se_sdk2_free_frame_registry_lock(<target>): lets <target> close, when it is freed, the lock
# that libgcc's unwinder makes for its frame registry.
#
# A library linked with the static libgcc registers its exception-unwinding tables with libgcc's
# registry when it loads; with the win32 thread model the registry's lock gets a semaphore then,
# and libgcc never closes it (it expects to live as long as the process), so every load keeps a
# handle. The registry (unwind-dw2-fde.o from libgcc_eh.a) is linked in from a copy whose one
# call of CreateSemaphoreW goes through se_sdk2_unwinder_CreateSemaphoreW instead, which the
# framework's DllMain (sdk/se_sdk2/module_library/dll_main.cpp) defines: it keeps the handle and
# closes it when the library is freed. The copy defines every symbol of the original, so the
# linker takes nothing from the archive's.
#
# objcopy --redefine-sym succeeds silently when the symbol is absent (another libgcc may make the
# semaphore otherwise), so the copy is read back: the build fails unless it calls the hook and no
# longer imports CreateSemaphoreW.
#
# As a script: cmake -DNM=... -DOBJECT=... -P FrameRegistryLock.cmake (the check alone).

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${NM} ${OBJECT} OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_error RESULT_VARIABLE rc)
  set(fault "")
  if(NOT rc EQUAL 0)
    set(fault "nm failed on ${OBJECT}: ${nm_error}")
  elseif(NOT symbols MATCHES "[ \t]U[ \t]+_se_sdk2_unwinder_CreateSemaphoreW\n")
    set(fault "the copy of libgcc's frame registry does not call _se_sdk2_unwinder_CreateSemaphoreW: "
              "this libgcc's unwinder does not import CreateSemaphoreW as __imp__CreateSemaphoreW@16, "
              "so its lock would keep a handle on every load of the library")
  elseif(symbols MATCHES "CreateSemaphore[AW]@")
    set(fault "the copy of libgcc's frame registry still calls CreateSemaphore itself")
  endif()
  if(fault)
    # No copy stays behind that a later build would take as done.
    file(REMOVE ${OBJECT})
    message(FATAL_ERROR "FrameRegistryLock: ${fault}")
  endif()
  return()
endif()

function(se_sdk2_free_frame_registry_lock target)
  if(NOT WIN32)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_eh.a
                  OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${archive}" OR NOT EXISTS "${archive}")
    message(FATAL_ERROR "se_sdk2_free_frame_registry_lock: ${CMAKE_CXX_COMPILER} has no libgcc_eh.a")
  endif()
  if(NOT CMAKE_NM OR NOT CMAKE_OBJCOPY OR NOT CMAKE_AR)
    message(FATAL_ERROR "se_sdk2_free_frame_registry_lock: no ar, nm or objcopy for this toolchain")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_frame_registry)
  set(object ${dir}/unwind-dw2-fde.o)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_AR} x ${archive} unwind-dw2-fde.o
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym=__imp__CreateSemaphoreW@16=_se_sdk2_unwinder_CreateSemaphoreW
            unwind-dw2-fde.o
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=${object} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${archive} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Copying libgcc's frame registry with its semaphore made through the library's own hook"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()
