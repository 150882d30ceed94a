# Finds the terminfo library (ncurses' libtinfo, or a full ncurses that
# carries it) and term.h, as the imported target Tinfo::Tinfo. A shared
# library is preferred, so that fixes to the system library reach programs
# built on it. With COMPONENTS library (users of the installed runner, which
# only link it) the header is not needed.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_Tinfo QUIET tinfo)
endif()
find_library(Tinfo_LIBRARY NAMES tinfo tinfow ncursesw ncurses HINTS ${PC_Tinfo_LIBRARY_DIRS})
set(_tinfo_required Tinfo_LIBRARY)
if(NOT Tinfo_FIND_COMPONENTS STREQUAL "library")
  find_path(Tinfo_INCLUDE_DIR term.h HINTS ${PC_Tinfo_INCLUDE_DIRS} PATH_SUFFIXES ncursesw ncurses)
  list(APPEND _tinfo_required Tinfo_INCLUDE_DIR)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Tinfo REQUIRED_VARS ${_tinfo_required})
mark_as_advanced(Tinfo_LIBRARY Tinfo_INCLUDE_DIR)
unset(_tinfo_required)

if(Tinfo_FOUND AND NOT TARGET Tinfo::Tinfo)
  add_library(Tinfo::Tinfo UNKNOWN IMPORTED)
  set_target_properties(Tinfo::Tinfo PROPERTIES IMPORTED_LOCATION "${Tinfo_LIBRARY}")
  if(Tinfo_INCLUDE_DIR)
    set_target_properties(Tinfo::Tinfo PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${Tinfo_INCLUDE_DIR}")
  endif()
endif()
