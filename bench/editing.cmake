# In-place editing: opening the combo editor's list on long item lists, and a list drawn from a
# table of 100,000 rows.
tamsel_add_benchmark(bench_editing_combo SOURCES editing/ComboListBench.cpp LIBS Tamsel tamsel_bench_tables QT)
# Opening the text editor, typing and committing on grids of 100 and 1,000,000 rows (a sheet and
# bound SQLite and Jet files), and keys typed into the open editor.
tamsel_add_benchmark(bench_editing_editors SOURCES editing/EditorBench.cpp LIBS Tamsel tamsel_bench_tables QT)
