# Saving the sheet: SaveGrid of a 10-column sheet to a new Access file and to HTML, at three sizes.
tamsel_add_benchmark(export_save_grid_bench SOURCES export/SaveGridBench.cpp LIBS Tamsel QT)
