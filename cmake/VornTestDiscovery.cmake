# vorn_test_discover_tests(<target>)
#
# After <target> (an executable on the vorn_test runner) is built, lists its
# tests with `--list --format terse` and registers each as a CTest test of
# its own that runs `<target> --exact <name>`. A test fails when its run
# selects no test.
set(_vorn_test_discovery_script "${CMAKE_CURRENT_LIST_DIR}/VornTestDiscoveryScript.cmake")

function(vorn_test_discover_tests target)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_vorn_tests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_vorn_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            "-DTESTS_FILE=${tests_file}" -P "${_vorn_test_discovery_script}"
    BYPRODUCTS "${tests_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
