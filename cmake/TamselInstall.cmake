include(CMakePackageConfigHelpers)

# Three packages' worth of files: the libraries and the Designer plugin (libtamsel), the headers
# and the CMake and pkg-config files (libtamsel-dev), the command-line tool (tamsel-mdb).
set(TAMSEL_PLAIN_LIBRARIES tamsel_data tamsel_jet tamsel_jet_functions)
foreach(library Tamsel ${TAMSEL_PLAIN_LIBRARIES})
  set_target_properties(${library} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    # The libraries find each other in the folder they are installed in.
    INSTALL_RPATH "$ORIGIN")
endforeach()
# Our headers need C++20: a host asking for less gets CMake's own message, not compile errors.
target_compile_features(Tamsel PUBLIC cxx_std_20)
target_compile_features(tamsel_data PUBLIC cxx_std_20)

install(TARGETS Tamsel ${TAMSEL_PLAIN_LIBRARIES} EXPORT TamselTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libtamsel NAMELINK_COMPONENT libtamsel-dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libtamsel-dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libtamsel)
install(DIRECTORY include/tamsel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT libtamsel-dev)
tamsel_public_headers(platform/common platform/common/PlatformError.h)

install(EXPORT TamselTargets NAMESPACE Tamsel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel
  COMPONENT libtamsel-dev)
configure_package_config_file(cmake/TamselConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TamselConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TamselConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TamselConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TamselConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel COMPONENT libtamsel-dev)

# pkg-config, for hosts built without CMake. The prefix is taken from the file's own place, so
# a package unpacked into another root still points at its own headers and libraries.
file(RELATIVE_PATH TAMSEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/tamsel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tamsel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tamsel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT libtamsel-dev)

include(cmake/TamselPackage.cmake)
