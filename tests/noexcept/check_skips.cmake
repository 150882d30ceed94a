# Runs EXE (with ARGS, a ;-list) and checks its report of skip_tests.cpp.
execute_process(COMMAND ${EXE} ${ARGS} --test-threads 1 RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected
    "test nx::a_passes ... ok"
    "test nx::b_skips ... ignored, needs a Korvane board"
    "test nx::c_fails_then_skips ... FAILED"
    "1 passed; 1 failed; 1 ignored")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing `${line}` in:\n${out}\n${err}")
  endif()
endforeach()
if(NOT status EQUAL 101)
  message(FATAL_ERROR "status ${status}, should be 101:\n${out}\n${err}")
endif()
