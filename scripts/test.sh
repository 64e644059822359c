#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# The second independent reader of Jet files, used by the engine's oracle tests.
if [ ! -d tests/oracle/node_modules/mdb-reader ]; then
  npm ci --prefix tests/oracle --no-audit --no-fund --loglevel=error
fi
# Without both readers the oracle tests would only skip: refuse to run rather than pass by absence.
if ! command -v mdb-export >/dev/null 2>&1 || ! command -v mdb-tables >/dev/null 2>&1; then
  echo "test.sh: mdb-export and mdb-tables (Debian package mdbtools) are missing" >&2
  exit 1
fi
if ! (cd tests/oracle && node -e 'import("mdb-reader").catch(() => process.exit(1))'); then
  echo "test.sh: the npm package mdb-reader does not load (run: npm ci --prefix tests/oracle)" >&2
  exit 1
fi

build=${TAMSEL_TEST_BUILD:-build-test}
jobs=${TAMSEL_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTAMSEL_SANITIZE=ON -DTAMSEL_WERROR=ON -DTAMSEL_BUILD_BENCHMARKS=OFF -DTAMSEL_BUILD_FUZZERS=ON
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
