#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: initdb into a new temporary folder, listening
# on the loopback address only, at a free port, with its Unix socket in that folder.
#   postgres-server.sh start STATE   starts it and writes STATE (sourced by the tests' helper)
#   postgres-server.sh restart STATE stops it (ending its sessions) and starts it again, at the
#                                    same port with the same data
#   postgres-server.sh stop STATE    stops it and removes its folder
# initdb refuses to run as root, so under root the server runs as the user nobody.
set -euo pipefail

command=${1:?usage: postgres-server.sh start|restart|stop STATE}
state=${2:?usage: postgres-server.sh start|restart|stop STATE}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "postgres-server.sh: the PostgreSQL server binaries are missing (Debian package postgresql)" >&2
  exit 1
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(runuser -u nobody --)
fi

stop_server() {
  local folder=$1
  if [ -f "$folder/data/postmaster.pid" ]; then
    (cd / && "${as_server[@]}" "$bindir/pg_ctl" stop -D "$folder/data" -m immediate -w -t 30 >/dev/null 2>&1) || true
  fi
  rm -rf "$folder"
}

case "$command" in
start)
  # A state left by an earlier run that never stopped: stop that server first.
  if [ -f "$state" ]; then
    old=$(sed -n 's/^TAMSEL_PG_FOLDER=//p' "$state")
    [ -n "$old" ] && [ -d "$old" ] && stop_server "$old"
    rm -f "$state"
  fi
  folder=$(mktemp -d /tmp/tamsel-pg.XXXXXX)
  chmod 755 "$folder"
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" > "$folder/pwfile"
  if [ "${#as_server[@]}" -gt 0 ]; then
    chown nobody "$folder" "$folder/pwfile"
  fi
  chmod 600 "$folder/pwfile"
  trap 'stop_server "$folder"' ERR
  (cd / && "${as_server[@]}" "$bindir/initdb" -D "$folder/data" -U tamsel_test --pwfile="$folder/pwfile" \
     --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1) || {
    cat "$folder/initdb.log" >&2
    false
  }
  started=
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    # A port something already listens on is skipped.
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      continue
    fi
    if (cd / && "${as_server[@]}" "$bindir/pg_ctl" start -D "$folder/data" -w -t 30 -l "$folder/server.log" \
          -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$folder -c fsync=off \
              -c synchronous_commit=off -c full_page_writes=off -c max_connections=40 -c shared_buffers=64MB" \
          >/dev/null 2>&1); then
      started=yes
      break
    fi
  done
  if [ -z "$started" ]; then
    echo "postgres-server.sh: the server did not start:" >&2
    cat "$folder/server.log" >&2 || true
    false
  fi
  umask 077
  {
    echo "TAMSEL_PG_FOLDER=$folder"
    echo "TAMSEL_PG_HOST=127.0.0.1"
    echo "TAMSEL_PG_PORT=$port"
    echo "TAMSEL_PG_USER=tamsel_test"
    echo "TAMSEL_PG_PASSWORD=$password"
    echo "TAMSEL_PG_BIN=$bindir"
  } > "$state"
  echo "PostgreSQL server for the tests: 127.0.0.1:$port, folder $folder"
  ;;
restart)
  folder=$(sed -n 's/^TAMSEL_PG_FOLDER=//p' "$state")
  # pg_ctl restart starts it with the options it was started with (postmaster.opts). A fast
  # stop, not an immediate one: with synchronous_commit off that could lose the last commits.
  (cd / && "${as_server[@]}" "$bindir/pg_ctl" restart -D "$folder/data" -m fast -w -t 30 \
     -l "$folder/server.log" >/dev/null 2>&1) || {
    echo "postgres-server.sh: the server did not restart:" >&2
    cat "$folder/server.log" >&2 || true
    false
  }
  ;;
stop)
  if [ -f "$state" ]; then
    folder=$(sed -n 's/^TAMSEL_PG_FOLDER=//p' "$state")
    [ -n "$folder" ] && [ -d "$folder" ] && stop_server "$folder"
    rm -f "$state"
  fi
  ;;
*)
  echo "usage: postgres-server.sh start|restart|stop STATE" >&2
  exit 2
  ;;
esac
