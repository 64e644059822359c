# Debian packages made by CPack (`cpack -G DEB` in a build folder): libtamsel, libtamsel-dev and
# tamsel-mdb, depending on Debian's own package names.
set(CPACK_PACKAGE_NAME tamsel)
set(CPACK_PACKAGE_VENDOR "Tamsel")
set(CPACK_PACKAGE_CONTACT "Tamsel developers <tamsel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editable data grid for Qt 6 Widgets over Access (Jet 4) files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_COMPONENTS_ALL libtamsel libtamsel-dev tamsel-mdb)

set(CPACK_DEBIAN_LIBTAMSEL_PACKAGE_NAME libtamsel)
set(CPACK_DEBIAN_LIBTAMSEL_DESCRIPTION
  "Tamsel data grid: the libraries and the Qt Designer plugin\n The VantrelGrid widget, its data provider and its Jet 4 engine.")
set(CPACK_DEBIAN_LIBTAMSEL_PACKAGE_DEPENDS
  "libqt6widgets6 (>= 6.2), libqt6gui6 (>= 6.2), libqt6core6 (>= 6.2), libqt6designer6 (>= 6.2), libsqlite3-0, libpq5, libstdc++6 (>= 12), libc6")

set(CPACK_DEBIAN_LIBTAMSEL-DEV_PACKAGE_NAME libtamsel-dev)
set(CPACK_DEBIAN_LIBTAMSEL-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBTAMSEL-DEV_DESCRIPTION
  "Tamsel data grid: headers, CMake package and pkg-config file\n Everything needed to build a host application against libtamsel.")
set(CPACK_DEBIAN_LIBTAMSEL-DEV_PACKAGE_DEPENDS
  "libtamsel (= ${PROJECT_VERSION}), qt6-base-dev (>= 6.2), libsqlite3-dev")

set(CPACK_DEBIAN_TAMSEL-MDB_PACKAGE_NAME tamsel-mdb)
set(CPACK_DEBIAN_TAMSEL-MDB_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TAMSEL-MDB_DESCRIPTION
  "Tamsel's command-line tool for Access (Jet 4) files\n Lists, exports, imports, checks, compacts and queries .mdb files.")
set(CPACK_DEBIAN_TAMSEL-MDB_PACKAGE_DEPENDS "libtamsel (= ${PROJECT_VERSION}), libsqlite3-0, libstdc++6 (>= 12), libc6")

include(CPack)
