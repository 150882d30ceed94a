# Finds the terminfo library (ncurses' libtinfo, or a full ncurses that
# carries it) and term.h, as the imported target Tinfo::Tinfo. A shared
# library is preferred, so that fixes to the system library reach programs
# built on it.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_Tinfo QUIET tinfo)
endif()
find_library(Tinfo_LIBRARY NAMES tinfo tinfow ncursesw ncurses HINTS ${PC_Tinfo_LIBRARY_DIRS})
find_path(Tinfo_INCLUDE_DIR term.h HINTS ${PC_Tinfo_INCLUDE_DIRS} PATH_SUFFIXES ncursesw ncurses)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Tinfo REQUIRED_VARS Tinfo_LIBRARY Tinfo_INCLUDE_DIR)
mark_as_advanced(Tinfo_LIBRARY Tinfo_INCLUDE_DIR)

if(Tinfo_FOUND AND NOT TARGET Tinfo::Tinfo)
  add_library(Tinfo::Tinfo UNKNOWN IMPORTED)
  set_target_properties(Tinfo::Tinfo PROPERTIES IMPORTED_LOCATION "${Tinfo_LIBRARY}"
                                                INTERFACE_INCLUDE_DIRECTORIES "${Tinfo_INCLUDE_DIR}")
endif()
