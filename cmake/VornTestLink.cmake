# vorn_test_link_tests(<target> <library>...)
#
# Links libraries that hold registered tests into <target> so that the
# runner finds every test in them, although <target> names none of their
# symbols: a static archive whole (each of its members, not only those the
# executable refers to), a shared library as needed even under the linker's
# --as-needed (so that the executable loads it at start). Object and
# interface libraries link as usual. Every other mention of the library on
# <target>'s link line gets the same treatment.

set(CMAKE_LINK_LIBRARY_USING_VORN_TEST_LOADED
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_VORN_TEST_LOADED_SUPPORTED TRUE)

function(vorn_test_link_tests target)
  foreach(library IN LISTS ARGN)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "vorn_test_link_tests: ${library} is not a target")
    endif()
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      set(feature WHOLE_ARCHIVE)
    elseif(type STREQUAL "SHARED_LIBRARY")
      set(feature VORN_TEST_LOADED)
    else()
      target_link_libraries(${target} PRIVATE ${library})
      continue()
    endif()
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:${feature},${library}>")
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${library} ${feature})
  endforeach()
endfunction()
