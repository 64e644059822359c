#!/usr/bin/env bash
# Reading a table straight through, side by side with mdbtools' mdb-export (hyperfine):
# the largest tables of the shared fixtures, and a 1,000,000-row file made by the writer, read
# by the default export and by --mdbtools (whose output must be mdb-export's, byte for byte).
#   bench/jet/compare-with-mdb-export.sh [RELEASE-BUILD-FOLDER]
# The build folder needs the targets tamsel-mdb and jet_writer_bench (Release, benchmarks on).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-release}
tool=$build/tools/tamsel-mdb/tamsel-mdb
fixtures=../shared/fixtures/jet4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both commands read a copy: whatever opening a file may write (the engine rolls back a change a
# killed writer left half done), the shared fixtures stay as they are.
for case in "testV2000.mdb Table2" "test2V2000.mdb MSP_PROJECTS"; do
  set -- $case
  if [ -f "$fixtures/$1" ]; then
    cp "$fixtures/$1" "$work/$1"
    chmod u+w "$work/$1"
    hyperfine -N --warmup 5 --runs 40 \
      "$tool export --mdbtools $work/$1 $2" "mdb-export $work/$1 $2"
  fi
done

"$build/bench/jet_writer_bench" --make "$work/million.mdb" 1000000
cmp <("$tool" export --mdbtools "$work/million.mdb" Rows) <(mdb-export "$work/million.mdb" Rows)
# The default export (the engine's scan, plain CSV) and --mdbtools beside mdb-export; hyperfine
# gives each one's CPU time (User, System) beside its wall time, which a busy machine stretches.
uptime
hyperfine --warmup 1 --runs 10 \
  "$tool export $work/million.mdb Rows >/dev/null" \
  "$tool export --mdbtools $work/million.mdb Rows >/dev/null" \
  "mdb-export $work/million.mdb Rows >/dev/null" \
  "$tool sql $work/million.mdb 'SELECT * FROM [Rows]' >/dev/null"
