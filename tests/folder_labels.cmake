# Read by CTest after the suite's discovered tests: labels each test named in
# the list TESTS with the folder of tests/ that holds its source file
# (module, runner, writing), from the JSON listing of the GoogleTest
# executable SUITE. A new file or folder is labelled with no line to add.
# Tests whose full name matches a pattern of NOT_UNDER_TSAN also get the
# label not-under-tsan.
if(NOT EXISTS "${SUITE}")
  return()
endif()
set(listing_file "${SUITE}.listing.json")
execute_process(COMMAND "${SUITE}" --gtest_list_tests "--gtest_output=json:${listing_file}"
  OUTPUT_QUIET RESULT_VARIABLE listed)
if(NOT listed EQUAL 0 OR NOT EXISTS "${listing_file}")
  message(WARNING "${SUITE} did not list its tests: they carry no folder label")
  return()
endif()
file(READ "${listing_file}" listing)
string(JSON suite_count LENGTH "${listing}" testsuites)
math(EXPR last_suite "${suite_count} - 1")
foreach(index RANGE ${last_suite})
  string(JSON suite GET "${listing}" testsuites ${index} name)
  string(JSON source GET "${listing}" testsuites ${index} testsuite 0 file)
  # The path as compiled, which a compiler cache may make relative.
  string(REGEX REPLACE "^(.*/)?tests/([^/]+)/[^/]+$" "\\2" folder "${source}")
  # CTest names a typed suite `Suite/0` as `Suite`, and its first part
  # before a `/` in general.
  string(REGEX REPLACE "/.*" "" suite_head "${suite}")
  set("folder_of_${suite}" "${folder}")
  if(NOT DEFINED "folder_of_${suite_head}")
    set("folder_of_${suite_head}" "${folder}")
  endif()
endforeach()

foreach(test IN LISTS ${TESTS})
  string(REGEX REPLACE "\\..*" "" suite "${test}")
  set(labels "")
  if(DEFINED "folder_of_${suite}")
    set(labels "${folder_of_${suite}}")
  else()
    message(WARNING "no source folder found for the test ${test}")
  endif()
  foreach(pattern IN LISTS NOT_UNDER_TSAN)
    if(test MATCHES "${pattern}")
      list(APPEND labels not-under-tsan)
    endif()
  endforeach()
  if(labels)
    set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
  endif()
endforeach()
