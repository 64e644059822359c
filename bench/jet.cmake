# Jet engine: writing a new file with a million rows against SQLite, reading it back.
tamsel_add_benchmark(jet_writer_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jet/WriterBench.cpp LIBS tamsel_jet SQLite::SQLite3)
