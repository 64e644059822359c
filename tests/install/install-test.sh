#!/usr/bin/env bash
# install-test.sh prefix|packages BUILD_DIR README SAMPLE_DB HOST_FLAGS
#   prefix:   cmake --install into a scratch prefix; the README's embedding example is built
#             against it with CMake (as C++20, and as C++17, which gets CMake's message) and runs
#             with no library path; the installed tamsel-mdb runs the same way.
#   packages: cpack makes the Debian packages; each is checked for its files and Debian
#             dependencies, unpacked into a scratch root with dpkg -x, and a host is built
#             against the root through pkg-config and run.
set -euo pipefail
mode=$1 build=$2 readme=$3 sample=$4 host_flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's example, in the files its markers name.
extract() { awk -v marker="<!-- embedding example: $1 -->" '
  $0 == marker { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$readme"; }
mkdir -p "$work/host"
extract CMakeLists.txt > "$work/host/CMakeLists.txt"
extract main.cpp > "$work/host/main.cpp"
[ -s "$work/host/CMakeLists.txt" ] && [ -s "$work/host/main.cpp" ] || fail "the README has no embedding example"

# Runs a host with nothing in its environment but what the sanitizers need (Qt's offscreen
# platform comes as an argument) until it has loaded the sample's Orders table, then ends it:
# it would run until its window closes.
run_host_briefly() {
  local log="$work/host-run.log"
  env -i ASAN_OPTIONS=detect_leaks=0 HOME="$work" "$1" -platform offscreen "$sample" Orders >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 100); do
    grep -Eq '^[0-9]+ rows$' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -Eq '^[0-9]+ rows$' "$log" || fail "$1 did not load the sample's table: $(cat "$log")"
  [ "$(grep -Eo '^[0-9]+' "$log")" -gt 1 ] || fail "$1 loaded no rows: $(cat "$log")"
}

case "$mode" in
prefix)
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  # Only headers are installed as headers.
  stray=$(find "$prefix/include" -type f ! -name '*.h')
  [ -z "$stray" ] || fail "files other than headers installed under include/: $stray"
  # The libraries carry versioned names.
  for lib in libTamsel libtamsel_data libtamsel_jet libtamsel_jet_functions; do
    compgen -G "$prefix/lib*/$lib.so.0" >/dev/null || fail "$lib has no versioned SONAME link"
  done
  # The installed tool finds its libraries by itself.
  env -i ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/tamsel-mdb" tables "$sample" | grep -qx Orders ||
    fail "the installed tamsel-mdb does not run without a library path"

  for standard in 20 17; do
    log="$work/configure-$standard.log"
    cmake -S "$work/host" -B "$work/build-$standard" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_STANDARD=$standard -DCMAKE_CXX_FLAGS="$host_flags" >"$log" 2>&1 ||
      fail "the example does not configure as C++$standard: $(cat "$log")"
    if [ "$standard" = 17 ]; then
      grep -q "Tamsel needs C++20" "$log" || fail "a C++17 host is not told that Tamsel needs C++20"
    fi
    cmake --build "$work/build-$standard" >"$work/build-$standard.log" 2>&1 ||
      fail "the example does not build as C++$standard: $(tail -20 "$work/build-$standard.log")"
    run_host_briefly "$work/build-$standard/myapp"
  done
  ;;
packages)
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(tail -20 "$work/cpack.log")"
  deb() { compgen -G "$work/debs/$1_*.deb" | head -1; }
  for package in libtamsel libtamsel-dev tamsel-mdb; do
    [ -n "$(deb $package)" ] || fail "no $package package made: $(ls "$work/debs")"
  done
  contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $NF}'; }
  contents libtamsel | grep -q 'libTamsel\.so\.0' || fail "libtamsel lacks the library"
  contents libtamsel | grep -q 'plugins/designer/libtamsel_designer\.so' || fail "libtamsel lacks the Designer plugin"
  contents libtamsel-dev | grep -q 'include/tamsel/VantrelGrid\.h' || fail "libtamsel-dev lacks the headers"
  contents libtamsel-dev | grep -q 'cmake/Tamsel/TamselConfig\.cmake' || fail "libtamsel-dev lacks the CMake package"
  contents libtamsel-dev | grep -q 'pkgconfig/tamsel\.pc' || fail "libtamsel-dev lacks tamsel.pc"
  contents tamsel-mdb | grep -q 'bin/tamsel-mdb' || fail "tamsel-mdb lacks the tool"
  # Every dependency names a package Debian has.
  for package in libtamsel libtamsel-dev tamsel-mdb; do
    depends=$(dpkg-deb -f "$(deb $package)" Depends)
    for name in $(tr ',' '\n' <<<"$depends" | sed -E 's/\(.*\)//; s/ //g'); do
      [ "$name" = libtamsel ] && continue
      apt-cache show "$name" >/dev/null 2>&1 || dpkg-query -W "$name" >/dev/null 2>&1 ||
        fail "$package depends on $name, which is no Debian package"
    done
  done
  root="$work/root"
  for package in libtamsel libtamsel-dev tamsel-mdb; do dpkg -x "$(deb $package)" "$root"; done
  env -i ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/tamsel-mdb" tables "$sample" | grep -qx Orders ||
    fail "the unpacked tamsel-mdb does not run without a library path"
  pc_dir=$(dirname "$(find "$root" -name tamsel.pc)")
  # shellcheck disable=SC2046 # pkg-config's flags are words
  g++ $host_flags "$work/host/main.cpp" -o "$work/myapp-pc" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs tamsel) >"$work/pc-build.log" 2>&1 ||
    fail "a host does not build through pkg-config: $(tail -20 "$work/pc-build.log")"
  run_host_briefly "$work/myapp-pc"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
