include(CMakePackageConfigHelpers)

install(TARGETS Tamsel tamsel_data tamsel_jet tamsel_jet_functions EXPORT TamselTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/tamsel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
tamsel_public_headers(platform/common platform/common/PlatformError.h)

install(EXPORT TamselTargets NAMESPACE Tamsel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel)
configure_package_config_file(cmake/TamselConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TamselConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TamselConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TamselConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TamselConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel)
