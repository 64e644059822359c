#!/usr/bin/env bash
# Remakes the README's picture of the demo, doc/demo-screenshot.png: the demo on the bundled
# sample database, on Qt's offscreen platform, under the C locale (ISO dates), at its default
# size, with nothing an earlier run remembered.
#   scripts/refresh-screenshot.sh [BUILD_DIR]    (default: build, as scripts/demo.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -x "$build/demo/tamsel-demo" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" -j "${TAMSEL_JOBS:-$(nproc)}" --target tamsel-demo

shot=doc/demo-screenshot.png
LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  "$build/demo/tamsel-demo" --screenshot "$PWD/$shot"
test -s "$shot"
echo "wrote $shot ($(stat -c %s "$shot") bytes)"
