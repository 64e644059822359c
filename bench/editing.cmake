# In-place editing: opening the combo editor's list on long item lists, and a list drawn from a
# table of 100,000 rows.
tamsel_add_benchmark(bench_editing_combo SOURCES editing/ComboListBench.cpp LIBS Tamsel tamsel_bench_tables QT)
