# vorn_library_interface(<target> <object-library> <header-dir> <macro-prefix>
#                        [ONE_PER_PROCESS])
#
# Gives <target>, built from <object-library>'s objects, the generated
# <header-dir>/export.hpp with <macro-prefix>_EXPORT, hidden visibility for
# everything else, and a SONAME from the project version. ONE_PER_PROCESS:
# the marked interface has default visibility in a static build too, so
# that where the archive is linked into an executable and into shared
# libraries, every object's calls bind to one copy, the executable's.
function(vorn_library_interface target objects header_dir prefix)
  cmake_parse_arguments(PARSE_ARGV 4 arg "ONE_PER_PROCESS" "" "")
  set(INTERPOSABLE 0)
  if(arg_ONE_PER_PROCESS)
    set(INTERPOSABLE 1)
  endif()
  get_target_property(type ${target} TYPE)
  set(LIBRARY ${target})
  set(PREFIX ${prefix})
  if(type STREQUAL "SHARED_LIBRARY")
    set(SHARED 1)
  else()
    set(SHARED 0)
  endif()
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/include")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/export.hpp.in" "${generated}/${header_dir}/export.hpp"
                 @ONLY)
  foreach(part IN ITEMS ${target} ${objects})
    target_include_directories(${part} PUBLIC $<BUILD_INTERFACE:${generated}>)
    set_target_properties(${part} PROPERTIES POSITION_INDEPENDENT_CODE ON
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
endfunction()
