# Binding benchmarks: LoadGridFromTable of large tables to a painted grid, and the same loads as
# whole commands beside mdb-export and Qt's own SQL table model (Qt6::Sql is used here only).
find_package(Qt6 REQUIRED COMPONENTS Sql)

add_library(tamsel_bench_tables STATIC binding/BenchTables.h binding/BenchTables.cpp)
target_include_directories(tamsel_bench_tables PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tamsel_bench_tables PUBLIC tamsel_data tamsel_jet)
tamsel_warnings(tamsel_bench_tables)

tamsel_add_benchmark(bench_binding SOURCES binding/LoadBench.cpp LIBS Tamsel tamsel_bench_tables QT)
tamsel_add_benchmark(bench_binding_load SOURCES binding/LoadCommand.cpp LIBS Tamsel tamsel_bench_tables Qt6::Sql)
tamsel_add_benchmark(bench_record_editing SOURCES binding/RecordEditBench.cpp LIBS Tamsel tamsel_bench_tables QT)
