#!/usr/bin/env bash
# Lists every include that points up the floors of the library (platform, core, subsystems,
# face) or from one subsystem into another, and fails when there is one. Only the face
# includes the public control's header.
set -euo pipefail
cd "$(dirname "$0")/.."

floor() {
  case "$1" in
    platform/*) echo 1 ;;
    core/*) echo 2 ;;
    binding/*|editing/*|sheet/*|export/*|dialogs/*) echo 3 ;;
    control/*) echo 4 ;;
    include/*) echo 5 ;;
    *) echo 0 ;;
  esac
}

bad=0
while IFS=: read -r file _ included; do
  from=$(floor "$file"); to=$(floor "$included")
  [ "$from" -gt 0 ] && [ "$to" -gt 0 ] || continue
  if [ "$to" -gt "$from" ] || { [ "$from" -eq 3 ] && [ "$to" -eq 3 ] && [ "${file%%/*}" != "${included%%/*}" ]; }; then
    echo "$file -> $included"
    bad=1
  fi
done < <(git grep -n -I -o -E '#include\s*"[^"]+"' -- platform core binding editing sheet export dialogs control include |
         sed -E 's/#include\s*"([^"]+)"/\1/')
exit "$bad"
