include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vorn_elf_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorn_elf)

install(TARGETS vorn_elf EXPORT vorn_elf_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY vorn-elf/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The runner and its CTest discovery, for executables of other projects.
if(TARGET vorn_test)
  install(TARGETS vorn_test vorn_test_main EXPORT vorn_elf_targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY test-runner/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES cmake/VornTestDiscovery.cmake cmake/VornTestDiscoveryScript.cmake
          DESTINATION ${vorn_elf_cmake_dir})
endif()

install(EXPORT vorn_elf_targets NAMESPACE vorn_elf:: DESTINATION ${vorn_elf_cmake_dir})
configure_package_config_file(cmake/vorn_elfConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfig.cmake INSTALL_DESTINATION ${vorn_elf_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vorn_elfConfigVersion.cmake
        DESTINATION ${vorn_elf_cmake_dir})
