# The render test: @NAME@_signal writes the inputs and the session that sets GAIN, `modhost
# render` runs them through the module at several block sizes and two sample rates, and
# @NAME@_signal checks every output against the one it works out itself, and the renders of one
# rate against each other, bit for bit.
#
# cmake -DMODHOST=<command> -DSIGNAL=<command> -DLIBRARY=<.sem> -DWORK=<folder> -P render_test.cmake
# (commands with | between their words). A modhost built without libsndfile cannot render: the
# test then says so and CTest counts it skipped.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" MODHOST "${MODHOST}")
string(REPLACE "|" ";" SIGNAL "${SIGNAL}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(out MATCHES "built without libsndfile")
    message("skipped: this modhost was built without libsndfile and cannot render:\n${out}")
    set(skipped ON PARENT_SCOPE)
    return()
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${out}")
endfunction()

run("writing the signals" ${SIGNAL} write)
foreach(rate 44100 96000)
  set(outputs)
  foreach(block 1 7 64 1024)
    run("modhost render at ${rate} Hz in blocks of ${block}" ${MODHOST} render ${LIBRARY} --in input_${rate}.wav
        --out out_${rate}_${block}.wav --script gain.modhost --block ${block})
    if(skipped)
      return()
    endif()
    list(APPEND outputs out_${rate}_${block}.wav)
  endforeach()
  run("the check of the renders at ${rate} Hz" ${SIGNAL} check ${rate} ${outputs})
endforeach()
