#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# The second independent reader of Jet files, used by the engine's oracle tests.
if [ -f tests/oracle/package-lock.json ] && [ ! -d tests/oracle/node_modules ]; then
  npm ci --prefix tests/oracle --no-audit --no-fund --loglevel=error
fi

build=${TAMSEL_TEST_BUILD:-build-test}
jobs=${TAMSEL_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTAMSEL_SANITIZE=ON -DTAMSEL_WERROR=ON -DTAMSEL_BUILD_BENCHMARKS=OFF -DTAMSEL_BUILD_FUZZERS=ON
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
