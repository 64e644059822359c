# The unbound sheet at a million rows: row operations, the header menu's sorts, the bound sort.
tamsel_add_benchmark(sheet_bench SOURCES sheet/SheetBench.cpp LIBS Tamsel SQLite::SQLite3 QT)
