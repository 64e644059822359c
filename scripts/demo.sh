#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the demo host application.
# Without a display the demo runs on Qt's offscreen platform and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=${TAMSEL_DEMO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target tamsel-demo tamsel-mdb

echo "Built the command-line tool too: $build/tools/tamsel-mdb/tamsel-mdb --help"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$PWD/$build/demo-screenshot.png"
  QT_QPA_PLATFORM=offscreen "$build/demo/tamsel-demo" --screenshot "$shot" "$@"
  echo "No display: the demo ran offscreen and wrote its screenshot to $shot"
else
  exec "$build/demo/tamsel-demo" "$@"
fi
