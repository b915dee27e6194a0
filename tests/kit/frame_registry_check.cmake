# The check behind se_sdk2_free_frame_registry_lock on libgcc's own frame registry: the object as
# the archive holds it (no redirect) must be refused, the one with its CreateSemaphoreW redirected
# to the hook must pass.
# cmake -DAR=... -DNM=... -DOBJCOPY=... -DARCHIVE=<libgcc_eh.a> -DCHECK=<FrameRegistryLock.cmake>
#       -DWORK=<folder> -P frame_registry_check.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${AR} x ${ARCHIVE} unwind-dw2-fde.o WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/unwind-dw2-fde.o)
  message(FATAL_ERROR "frame registry: ${ARCHIVE} holds no unwind-dw2-fde.o")
endif()
file(COPY_FILE ${WORK}/unwind-dw2-fde.o ${WORK}/redirected.o)

execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DOBJECT=${WORK}/unwind-dw2-fde.o -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(rc EQUAL 0 OR NOT flat MATCHES "does not call _se_sdk2_unwinder_CreateSemaphoreW")
  message(FATAL_ERROR "frame registry: the object without the redirect was not refused (${rc}):\n${out}")
endif()
if(EXISTS ${WORK}/unwind-dw2-fde.o)
  message(FATAL_ERROR "frame registry: the refused object was left for a later build to take as done")
endif()

execute_process(COMMAND ${OBJCOPY} --redefine-sym=__imp__CreateSemaphoreW@16=_se_sdk2_unwinder_CreateSemaphoreW
                        ${WORK}/redirected.o RESULT_VARIABLE rc)
execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DOBJECT=${WORK}/redirected.o -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "frame registry: the redirected object was refused:\n${out}")
endif()
message(STATUS "frame registry: the check refuses the plain object and passes the redirected one")
