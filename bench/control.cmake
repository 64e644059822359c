# The control core at a million rows.
tamsel_add_benchmark(control_column_model_bench SOURCES control/ColumnModelBench.cpp LIBS Tamsel QT)
# Row colouring: PaintRowColors over a million rows, with and without the host's yields.
tamsel_add_benchmark(control_row_colors_bench SOURCES control/RowColorsBench.cpp LIBS Tamsel QT)
