# Data provider: opening and walking a static recordset, against SQLite's own shell.
tamsel_add_benchmark(data_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/data/RecordsetBench.cpp LIBS tamsel_data SQLite::SQLite3)
# Access SQL: translating and preparing saved queries; Sum(CCur(...)) over Jet against SQLite.
tamsel_add_benchmark(access_sql_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/data/AccessSqlBench.cpp LIBS tamsel_data SQLite::SQLite3)
