#!/usr/bin/env bash
# CSV import side by side with sqlite3's .import (hyperfine): a 1,000,000-row CSV of ten
# columns (whole numbers, decimals, dates, booleans, quoted and accented text), each run into a
# new file; then the peak memory of each (GNU time, when installed).
#   bench/tools/compare-import.sh [RELEASE-BUILD-FOLDER] [ROWS]
# The build folder needs the target tamsel-mdb (Release).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-release}
rows=${2:-1000000}
tool=$build/tools/tamsel-mdb/tamsel-mdb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v rows="$rows" 'BEGIN {
  srand(7)
  print "id,name,price,qty,day,flag,note,code,amount,city"
  split("Berlin,Paris,Zürich,Łódź,Oslo,Rome", city, ",")
  for (i = 1; i <= rows; i++)
    printf "%d,Customer %d,%.2f,%d,2024-%02d-%02d,%s,\"note, with comma %d\",C%06d,%.4f,%s\n",
      i, i % 5000, rand() * 1000, int(rand() * 100), 1 + i % 12, 1 + i % 28, (i % 2 ? "true" : "false"),
      i, i, rand() * 100000 - 50000, city[1 + i % 6]
}' > "$work/rows.csv"
ls -l "$work/rows.csv"

# hyperfine gives each one's CPU time (User, System) beside its wall time, which a busy machine
# stretches.
uptime
hyperfine --warmup 1 --runs 10 \
  --prepare "rm -f $work/t.mdb" --prepare "rm -f $work/t.db" \
  "$tool import $work/t.mdb Rows $work/rows.csv" \
  "sqlite3 $work/t.db '.import --csv $work/rows.csv Rows'"

if [ -x /usr/bin/time ]; then
  rm -f "$work/t.mdb" "$work/t.db"
  /usr/bin/time -f "tamsel-mdb import: %e s, peak %M KiB" "$tool" import "$work/t.mdb" Rows "$work/rows.csv"
  /usr/bin/time -f "sqlite3 .import:   %e s, peak %M KiB" sqlite3 "$work/t.db" ".import --csv $work/rows.csv Rows"
fi
