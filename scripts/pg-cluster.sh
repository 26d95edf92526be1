#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests.
#   scripts/pg-cluster.sh start DIR   prints shell exports (EKLO_TEST_PG_*) on stdout
#   scripts/pg-cluster.sh stop DIR
# It listens on 127.0.0.1 on a free port and on a private socket folder. PostgreSQL refuses to run
# as root, so as root the cluster belongs to the unprivileged "postgres" user.
set -euo pipefail
action="$1"; dir="$2"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found (is the postgresql package installed?)" >&2; exit 1; }
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$action" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
    chmod 700 "$dir"
    password="eklo-test-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
    pwfile="$dir/pw"
    echo "$password" > "$pwfile"; [ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
    as_owner "$bin/initdb" -D "$dir/data" -U eklo --pwfile="$pwfile" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$pwfile"
    mkdir -p "$dir/socket"; [ "$(id -u)" -eq 0 ] && chown postgres "$dir/socket"
    # A port found free may be taken by another program before the server binds it: then the
    # server does not start, and another port is tried.
    port=""
    for _ in $(seq 1 200); do
      candidate=$(( 20000 + RANDOM % 40000 ))
      (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
      rm -f "$dir/server.log"
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$candidate -c unix_socket_directories=$dir/socket -c fsync=off -c max_connections=200" start >/dev/null 2>&1; then
        port=$candidate; break
      fi
      grep -q "could not bind\|could not create any TCP/IP sockets" "$dir/server.log" || { cat "$dir/server.log" >&2; exit 1; }
    done
    [ -n "$port" ] || { echo "no free port found for PostgreSQL" >&2; cat "$dir/server.log" >&2; exit 1; }
    PGPASSWORD="$password" "$bin/psql" -h 127.0.0.1 -p "$port" -U eklo -d postgres -qc "CREATE DATABASE eklo_test" >/dev/null
    echo "export EKLO_TEST_PG_HOST=127.0.0.1"
    echo "export EKLO_TEST_PG_PORT=$port"
    echo "export EKLO_TEST_PG_USER=eklo"
    echo "export EKLO_TEST_PG_PASSWORD=$password"
    echo "export EKLO_TEST_PG_DATABASE=eklo_test"
    ;;
  stop)
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
