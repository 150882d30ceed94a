# vorn_test_discover_tests(<target>
#                          [EXTRA_ARGS arg...]
#                          [WORKING_DIRECTORY dir]
#                          [TEST_PREFIX prefix]
#                          [TEST_SUFFIX suffix]
#                          [PROPERTIES name value...]
#                          [TEST_LIST variable]
#                          [DISCOVERY_TIMEOUT seconds]
#                          [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# Lists the tests of <target> (an executable on the vorn_test runner) with
# `--list --format terse` and registers each as a CTest test of its own,
# named PREFIX NAME SUFFIX, that runs `<target> --exact EXTRA_ARGS... -- NAME`
# in WORKING_DIRECTORY (default: the current binary directory) with
# PROPERTIES. A test fails when its run selects no test; an ignored test is
# reported as skipped, and its output carries the reason. TEST_LIST names
# the variable that holds the registered names in the CTest scripts
# (default <target>_TESTS).
#
# POST_BUILD (the default, or VORN_TEST_DISCOVERY_MODE) lists the tests
# after each build of <target>; PRE_TEST lists them when CTest starts and
# the executable is newer than the last listing. A listing that takes over
# DISCOVERY_TIMEOUT seconds (default 5) fails.

function(vorn_test_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vorn_test_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "vorn_test_discover_tests: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(VORN_TEST_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE ${VORN_TEST_DISCOVERY_MODE})
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR
      "vorn_test_discover_tests: DISCOVERY_MODE is ${arg_DISCOVERY_MODE}, not POST_BUILD or PRE_TEST")
  endif()
  list(LENGTH arg_PROPERTIES property_words)
  math(EXPR odd "${property_words} % 2")
  if(odd)
    message(FATAL_ERROR "vorn_test_discover_tests: PROPERTIES needs a value after each name")
  endif()

  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VornTestDiscoveryScript.cmake")
  # Each call on a target has files of its own.
  get_property(calls TARGET ${target} PROPERTY VORN_TEST_DISCOVERY_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY VORN_TEST_DISCOVERY_CALLS ${calls})
  set(stem "${CMAKE_CURRENT_BINARY_DIR}/${target}_vorn")
  if(calls GREATER 1)
    string(APPEND stem "${calls}")
  endif()
  set(tests_file "${stem}_tests.cmake")
  # What the listing script needs, written where both modes read it.
  set(settings "")
  foreach(name IN ITEMS EXTRA_ARGS WORKING_DIRECTORY TEST_PREFIX TEST_SUFFIX PROPERTIES TEST_LIST
                        DISCOVERY_TIMEOUT)
    _vorn_test_bracket("${arg_${name}}" value)
    set(variable ${name})
    if(NOT name MATCHES "^TEST_")
      set(variable TEST_${name})
    endif()
    string(APPEND settings "set(${variable} ${value})\n")
  endforeach()
  _vorn_test_bracket("${target}" value)
  string(APPEND settings "set(TEST_TARGET ${value})\n")
  _vorn_test_bracket("${tests_file}" value)
  string(APPEND settings "set(TESTS_FILE ${value})\n")
  file(GENERATE OUTPUT "${stem}_settings.cmake" CONTENT
    "${settings}set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" "-DTEST_SETTINGS=${stem}_settings.cmake" -P "${script}"
      BYPRODUCTS "${tests_file}"
      VERBATIM)
  endif()
  # Lists again at test time when the executable or the settings are newer
  # than the last listing (always so in PRE_TEST mode, where nothing lists
  # at build time).
  file(GENERATE OUTPUT "${stem}_include.cmake" CONTENT
"include([==[${stem}_settings.cmake]==])
if(NOT EXISTS \"\${TEST_EXECUTABLE}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
  return()
endif()
if(\"\${TEST_EXECUTABLE}\" IS_NEWER_THAN \"\${TESTS_FILE}\"
   OR [==[${stem}_settings.cmake]==] IS_NEWER_THAN \"\${TESTS_FILE}\")
  set(TEST_SETTINGS [==[${stem}_settings.cmake]==])
  include([==[${script}]==])
endif()
include(\"\${TESTS_FILE}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${stem}_include.cmake")
endfunction()

# A bracket argument holding text whatever brackets it contains.
function(_vorn_test_bracket text out)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()
