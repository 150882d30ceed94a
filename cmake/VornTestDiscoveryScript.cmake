# Writes TESTS_FILE with an add_test() per test that TEST_EXECUTABLE lists;
# the settings come from the file TEST_SETTINGS names.
cmake_policy(VERSION 3.25)
include("${TEST_SETTINGS}")

# A bracket argument holding text whatever brackets it contains.
function(_vorn_bracket text out)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# The terse listing of TEST_EXECUTABLE with extra options, every line ended.
# Names are never put in CMake lists, which split or join names with
# semicolons and unbalanced brackets.
function(_vorn_listing out)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --list --format terse ${ARGN}
    WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
    TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed: ${status}\n${errors}")
  endif()
  if(NOT listing MATCHES "\n$")
    string(APPEND listing "\n")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

_vorn_listing(listing)

_vorn_bracket("${TEST_EXECUTABLE}" executable)
_vorn_bracket("${TEST_WORKING_DIRECTORY}" working_directory)
set(extra_args "")
foreach(arg IN LISTS TEST_EXTRA_ARGS)
  _vorn_bracket("${arg}" quoted)
  string(APPEND extra_args " ${quoted}")
endforeach()
set(properties "")
foreach(word IN LISTS TEST_PROPERTIES)
  _vorn_bracket("${word}" quoted)
  string(APPEND properties " ${quoted}")
endforeach()
# The verdict comes from the exit status alone: a run whose one test is
# ignored (marked so in the table, or skipped at run time) exits with the
# skip status asked for; a run that selects no test is known by the
# runner's own first line, before any test's output.
set(skip_status 77)

set(content "")
set(registered "")
string(LENGTH "${listing}" remaining)
while(remaining GREATER 0)
  string(FIND "${listing}" "\n" line_end)
  string(SUBSTRING "${listing}" 0 ${line_end} line)
  math(EXPR rest "${line_end} + 1")
  string(SUBSTRING "${listing}" ${rest} -1 listing)
  string(LENGTH "${listing}" remaining)
  if(NOT line MATCHES ": test$")
    continue()
  endif()
  string(LENGTH "${line}" line_length)
  math(EXPR name_length "${line_length} - 6")
  string(SUBSTRING "${line}" 0 ${name_length} name)
  _vorn_bracket("${name}" quoted_name)
  _vorn_bracket("${TEST_PREFIX}${name}${TEST_SUFFIX}" quoted_test)
  string(APPEND content
    "add_test(${quoted_test} ${executable} --exact${extra_args} -- ${quoted_name})\n"
    "set_tests_properties(${quoted_test} PROPERTIES WORKING_DIRECTORY ${working_directory}\n"
    "  FAIL_REGULAR_EXPRESSION \"^\\nrunning 0 tests\\n\"\n"
    "  SKIP_RETURN_CODE ${skip_status}\n"
    "  ENVIRONMENT_MODIFICATION VORN_TEST_SKIP_STATUS=set:${skip_status}")
  string(APPEND content "${properties})\n")
  string(APPEND registered " ${quoted_test}")
endwhile()
string(APPEND content "set(${TEST_LIST}${registered})\n")

file(WRITE "${TESTS_FILE}.new" "${content}")
file(RENAME "${TESTS_FILE}.new" "${TESTS_FILE}")
