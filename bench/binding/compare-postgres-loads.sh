#!/usr/bin/env bash
# The 1,000,000-row bench table on a throwaway local PostgreSQL server, side by side in one run:
#   - LoadGridFromTable from the server, from the SQLite file, and psql's \copy of the same table
#     to stdout (each grid load also prints its time to the painted window and its peak memory);
#   - tamsel-mdb copy of the Jet file's table into the server, beside psql \copy loading the same
#     rows as CSV.
#   bench/binding/compare-postgres-loads.sh [RELEASE-BUILD-FOLDER] [ROWS]
# The build folder needs bench_binding_load and tamsel-mdb (Release, benchmarks on).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-release}")
rows=${2:-1000000}
load=$build/bench/bench_binding_load
mdb=$build/tools/tamsel-mdb/tamsel-mdb
export TAMSEL_BENCH_DIR=${TAMSEL_BENCH_DIR:-/tmp/tamsel-bench}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

state=$(mktemp)
trap 'bash tests/support/postgres-server.sh stop "$state"' EXIT
bash tests/support/postgres-server.sh start "$state"
# shellcheck disable=SC1090
. "$state"
export PGPASSWORD=$TAMSEL_PG_PASSWORD
psql_=(psql -X -q -h 127.0.0.1 -p "$TAMSEL_PG_PORT" -U "$TAMSEL_PG_USER" -d postgres)
# The password comes from PGPASSWORD, so that no command line shows it.
server="Provider=PostgreSQL;Host=127.0.0.1;Port=$TAMSEL_PG_PORT;Database=postgres;User ID=$TAMSEL_PG_USER;"

mapfile -t files < <("$load" make "$rows")
sqlite=${files[0]}
jet=${files[1]:-}
source_file=${jet:-$sqlite}
csv=$TAMSEL_BENCH_DIR/bench-$rows.csv
"$mdb" export "$sqlite" Bench > "$csv"

echo "== copy of $rows rows into the server: tamsel-mdb copy beside psql \\copy from CSV"
columns='"Name" varchar(40), "Code" varchar(10), "Qty" integer, "Stock" integer, "Price" double precision,
  "Weight" double precision, "Ordered" timestamp, "Shipped" timestamp, "Paid" boolean, "Active" boolean'
hyperfine -N --runs 3 \
  --prepare "${psql_[*]} -c 'DROP TABLE IF EXISTS \"Bench\"'" \
  "$mdb copy $source_file Bench '$server'"
hyperfine --runs 3 \
  --prepare "${psql_[*]} -c 'DROP TABLE IF EXISTS bench_csv; CREATE TABLE bench_csv ($columns)'" \
  "${psql_[*]} -c '\\copy bench_csv from $csv csv header'"

echo "== the grid bound to the table: server, SQLite file, psql \\copy to stdout"
"${psql_[@]}" -c 'DROP TABLE IF EXISTS "Bench"'
"$mdb" copy "$sqlite" Bench "$server"
"${psql_[@]}" -c 'VACUUM ANALYZE "Bench"'
"$load" grid "$server" Bench
"$load" grid "$sqlite" Bench
/usr/bin/time -f "psql \\copy to stdout: peak %M KiB" "${psql_[@]}" -c '\copy "Bench" to stdout' > /dev/null
hyperfine -N --warmup 1 --runs 5 \
  "$load grid '$server' Bench" \
  "$load grid $sqlite Bench" \
  "${psql_[*]} -o /dev/null -c '\\copy \"Bench\" to stdout'"
