# Tests against a throwaway PostgreSQL server: ctest starts it (tests/support/postgres-server.sh)
# before the first test that needs it and stops it after the last, also when tests fail (a
# fixture of a setup and a cleanup test). The tests find it through the state file that
# TAMSEL_PG_STATE names.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ_TESTS REQUIRED IMPORTED_TARGET GLOBAL libpq)

# A cache entry, so that every folder that includes this file (only the first one runs it) sees it.
set(TAMSEL_PG_STATE ${CMAKE_BINARY_DIR}/postgres-test-server.env CACHE INTERNAL "The throwaway PostgreSQL server's state file")
add_test(NAME postgres_server_start
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/postgres-server.sh start ${TAMSEL_PG_STATE})
add_test(NAME postgres_server_stop
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/postgres-server.sh stop ${TAMSEL_PG_STATE})
set_tests_properties(postgres_server_start PROPERTIES FIXTURES_SETUP postgres_server TIMEOUT 120)
set_tests_properties(postgres_server_stop PROPERTIES FIXTURES_CLEANUP postgres_server TIMEOUT 120)

# tamsel_add_postgres_test(<target>): the test program <target> (made with add_executable and
# linked with what it tests) runs as one test that needs the server.
function(tamsel_add_postgres_test name)
  tamsel_warnings(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TAMSEL_SHARED_FIXTURES="${TAMSEL_SHARED_FIXTURES}"
    TAMSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAMSEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE PkgConfig::LIBPQ_TESTS)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED postgres_server
    TIMEOUT 300
    ENVIRONMENT "TAMSEL_PG_STATE=${TAMSEL_PG_STATE};QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
endfunction()
