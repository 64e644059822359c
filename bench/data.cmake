# Data provider: opening and walking a static recordset, against SQLite's own shell.
tamsel_add_benchmark(data_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/data/RecordsetBench.cpp LIBS tamsel_data SQLite::SQLite3)
