# Runs the benchmark program once, briefly, and checks the heap allocations per operation that it
# reports (counter allocs_per_op): none for the process entry, the event entry and the two notices
# that do not act; one for an acting copy at every text length. Times are not looked at.
# cmake -DBENCH=<textstash_bench> -DOUT=<json file> -P CheckAllocations.cmake
cmake_minimum_required(VERSION 3.25)

set(expected
  ProcessEntry 0
  EventEntry 0
  NoticeOtherPin 0
  NoticeTriggerAt1 0
  CopyNotice/16 1
  CopyNotice/1024 1
  CopyNotice/65536 1
  CopyNotice/1048576 1
  CopyNotice/16777216 1
  CopyNotice/67108864 1)

file(REMOVE ${OUT})
execute_process(COMMAND ${BENCH} --benchmark_min_time=0.001 --benchmark_out=${OUT} --benchmark_out_format=json
                RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT})
  message(FATAL_ERROR "${BENCH} failed (${rc}):\n${output}\n${errors}")
endif()
file(READ ${OUT} json)

string(JSON count LENGTH "${json}" benchmarks)
set(seen)
set(faults)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" benchmarks ${i} name)
  string(JSON failed ERROR_VARIABLE no_error GET "${json}" benchmarks ${i} error_occurred)
  if(failed)
    string(JSON why ERROR_VARIABLE none GET "${json}" benchmarks ${i} error_message)
    list(APPEND faults "${name} failed: ${why}")
    continue()
  endif()
  list(FIND expected ${name} at)
  if(at EQUAL -1)
    continue() # a baseline: it does not count
  endif()
  math(EXPR at "${at} + 1")
  list(GET expected ${at} want)
  string(JSON allocs ERROR_VARIABLE missing GET "${json}" benchmarks ${i} allocs_per_op)
  if(missing)
    list(APPEND faults "${name} reports no allocs_per_op")
  elseif(NOT allocs MATCHES "^([0-9]+)(\\.0*)?([eE]\\+?0+)?$" OR NOT CMAKE_MATCH_1 EQUAL want)
    list(APPEND faults "${name}: ${allocs} heap allocations per operation, expected ${want}")
  endif()
  list(APPEND seen ${name})
endforeach()

set(names ${expected})
list(FILTER names EXCLUDE REGEX "^[0-9]+$")
foreach(name IN LISTS names)
  if(NOT name IN_LIST seen)
    list(APPEND faults "${name} did not run")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Allocation counts:\n  ${text}")
endif()
list(LENGTH seen checked)
message(STATUS "allocation counts as expected for ${checked} benchmarks")
