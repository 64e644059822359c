# Grid surface at a million rows: fill, row colours, painting, sorting, memory per cell.
tamsel_add_benchmark(grid_bench SOURCES grid/GridBench.cpp LIBS Tamsel QT)
