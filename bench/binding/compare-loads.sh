#!/usr/bin/env bash
# LoadGridFromTable of the 100,000- and 1,000,000-row bench tables, from a Jet file and from an
# SQLite file, side by side (hyperfine) with mdb-export reading the same Jet table and Qt's
# QSqlTableModel + QTableView fetching every row of the same SQLite table (and, printed only, the
# same model as it fetches by itself, for the first frame). Each command also
# prints its own times from the start of the load to the first painted frame and to the last row
# in, and its peak memory.
#   bench/binding/compare-loads.sh [RELEASE-BUILD-FOLDER]
# The build folder needs the target bench_binding_load (Release, benchmarks on); hyperfine and
# Qt's SQLite driver come from Debian: scripts/deps.sh hyperfine libqt6sql6-sqlite
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-release}
load=$build/bench/bench_binding_load
export TAMSEL_BENCH_DIR=${TAMSEL_BENCH_DIR:-/tmp/tamsel-bench}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for rows in 100000 1000000; do
  mapfile -t files < <("$load" make "$rows")
  sqlite=${files[0]}
  jet=${files[1]}
  for command in "grid $jet Bench" "grid $sqlite Bench" "qtsql $sqlite Bench" "qtsql-lazy $sqlite Bench"; do
    "$load" $command 2>/dev/null
  done
  hyperfine -N --warmup 1 --runs 10 \
    "$load grid $jet Bench" "$load grid $sqlite Bench" "mdb-export $jet Bench" "$load qtsql $sqlite Bench"
done
