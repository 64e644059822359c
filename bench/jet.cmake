# Jet engine: writing a new file with a million rows against SQLite, reading it back.
tamsel_add_benchmark(jet_writer_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jet/WriterBench.cpp LIBS tamsel_jet SQLite::SQLite3)
# Jet engine: reading a table straight through, with the engine and through SQLite.
tamsel_add_benchmark(jet_reader_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jet/ReaderBench.cpp LIBS tamsel_data)
target_compile_definitions(jet_reader_bench PRIVATE TAMSEL_BENCH_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures/jet4")
# Jet engine: an equality lookup through the provider, on a column with an index and without.
tamsel_add_benchmark(jet_index_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jet/IndexLookupBench.cpp LIBS tamsel_data)
# Jet engine: 100,000 inserts into a table with a primary key and two secondary indexes, against SQLite.
tamsel_add_benchmark(jet_insert_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jet/IndexedInsertBench.cpp LIBS tamsel_jet SQLite::SQLite3)
