# Writes TESTS_FILE with an add_test() per test that TEST_EXECUTABLE lists.

# A bracket argument holding text whatever brackets it contains.
function(_vorn_bracket text out)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${TEST_EXECUTABLE}" --list --format terse
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed: ${status}")
endif()

_vorn_bracket("${TEST_EXECUTABLE}" executable)
set(content "")
string(LENGTH "${listing}" remaining)
while(remaining GREATER 0)
  string(FIND "${listing}" "\n" line_end)
  if(line_end EQUAL -1)
    set(line "${listing}")
    set(listing "")
  else()
    string(SUBSTRING "${listing}" 0 ${line_end} line)
    math(EXPR rest "${line_end} + 1")
    string(SUBSTRING "${listing}" ${rest} -1 listing)
  endif()
  string(LENGTH "${listing}" remaining)
  if(NOT line MATCHES ": test$")
    continue()
  endif()
  string(LENGTH "${line}" line_length)
  math(EXPR name_length "${line_length} - 6")
  string(SUBSTRING "${line}" 0 ${name_length} name)
  _vorn_bracket("${name}" quoted)
  string(APPEND content
    "add_test(${quoted} ${executable} --exact ${quoted})\n"
    "set_tests_properties(${quoted} PROPERTIES FAIL_REGULAR_EXPRESSION \"running 0 tests\")\n")
endwhile()
file(WRITE "${TESTS_FILE}" "${content}")
