include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vorn_elf_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorn_elf)
set(vorn_elf_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS vorn_elf EXPORT vorn_elf_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY vorn-elf/include/ ${PROJECT_BINARY_DIR}/vorn-elf/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT vorn_elf_targets NAMESPACE vorn_elf:: DESTINATION ${vorn_elf_cmake_dir})

# The pkg-config files find the prefix from their own place.
if(IS_ABSOLUTE "${vorn_elf_pkgconfig_dir}")
  message(FATAL_ERROR "pkg-config files need a relative CMAKE_INSTALL_LIBDIR")
endif()
file(RELATIVE_PATH pc_up "/prefix/${vorn_elf_pkgconfig_dir}" "/prefix")
string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
configure_file(cmake/vorn_elf.pc.in ${PROJECT_BINARY_DIR}/vorn_elf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorn_elf.pc DESTINATION ${vorn_elf_pkgconfig_dir})

# The runner, its entry point and its CTest discovery, for executables of
# other projects: the component vorn_test.
if(TARGET vorn_test)
  install(TARGETS vorn_test vorn_test_main vorn_test_gtest EXPORT vorn_test_targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY test-runner/include/ ${PROJECT_BINARY_DIR}/test-runner/include/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT vorn_test_targets NAMESPACE vorn_elf:: DESTINATION ${vorn_elf_cmake_dir})
  install(FILES cmake/VornTestDiscovery.cmake cmake/VornTestDiscoveryScript.cmake
                cmake/VornTestLink.cmake cmake/FindTinfo.cmake
          DESTINATION ${vorn_elf_cmake_dir})
  # The runner loads the terminal library and libdw itself when a run needs
  # them; it links only the dynamic loader's library, where that is apart.
  set(pc_tinfo "")
  foreach(library IN LISTS CMAKE_DL_LIBS)
    string(APPEND pc_tinfo " -l${library}")
  endforeach()
  string(STRIP "${pc_tinfo}" pc_tinfo)
  if(BUILD_SHARED_LIBS)
    set(pc_libs "")
    set(pc_libs_private "${pc_tinfo}")
  elseif(pc_tinfo)
    set(pc_libs " ${pc_tinfo}")
    set(pc_libs_private "")
  else()
    set(pc_libs "")
    set(pc_libs_private "")
  endif()
  foreach(pc IN ITEMS vorn_test vorn_test_main vorn_test_gtest)
    configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${vorn_elf_pkgconfig_dir})
  endforeach()

  # find_package(vorn_test): the runner alone, through the vorn_elf package.
  set(vorn_test_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorn_test)
  configure_package_config_file(cmake/vorn_testConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/vorn_testConfig.cmake INSTALL_DESTINATION ${vorn_test_cmake_dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vorn_testConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorn_testConfig.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/vorn_testConfigVersion.cmake
          DESTINATION ${vorn_test_cmake_dir})
endif()

configure_package_config_file(cmake/vorn_elfConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfig.cmake INSTALL_DESTINATION ${vorn_elf_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfigVersion.cmake
        DESTINATION ${vorn_elf_cmake_dir})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorn_elf)
