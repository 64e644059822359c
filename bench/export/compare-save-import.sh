#!/usr/bin/env bash
# SaveGrid beside tamsel-mdb import of the same cells: the sheet of bench/export/SaveGridBench.cpp
# (ten columns, ROWS rows) written as CSV and imported into a new file (hyperfine), then the
# benchmark's SaveGrid to a new file at the same size.
#   bench/export/compare-save-import.sh [RELEASE-BUILD-FOLDER] [ROWS]
# The build folder needs the targets tamsel-mdb and export_save_grid_bench (Release).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
rows=${2:-100000}
tool=$build/tools/tamsel-mdb/tamsel-mdb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The benchmark's cells; the check box column as true/false (ticked on odd rows).
awk -v rows="$rows" 'BEGIN {
  print "id,name,price,qty,day,flag,note,code,amount,city"
  split("Rome,Berlin,Paris,Zürich,Łódź,Oslo", city, ",")
  for (i = 1; i <= rows; i++)
    printf "%d,Customer %d,%.2f,%d,2024-%02d-%02d,%s,\"note, with comma %d\",C%06d,%.4f,%s\n",
      i, i % 5000, ((i * 7919) % 100000) / 100.0, i % 100, 1 + i % 12, 1 + i % 28, (i % 2 ? "true" : "false"),
      i, i, ((i * 104729) % 10000000) / 100.0 - 50000, city[1 + i % 6]
}' > "$work/rows.csv"

hyperfine --warmup 1 --runs 10 --prepare "rm -f $work/t.mdb" "$tool import $work/t.mdb Rows $work/rows.csv"
"$build/bench/export_save_grid_bench" --benchmark_filter="BM_SaveGridToMdb/$rows\$"
