#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster on 127.0.0.1 for the program and its tests.
#
#   pg-sandbox.sh start DIR   create the cluster in DIR when missing, start it on a free port,
#                             write DIR/env (shell variables PGHOST, PGPORT, ... and TARVENIX_TEST_PG)
#   pg-sandbox.sh stop DIR    stop it (no error when it is not running)
#
# The cluster belongs to the `postgres` system user when this runs as root (initdb refuses root).
set -euo pipefail

cmd=${1:?usage: pg-sandbox.sh start|stop DIR}
dir=${2:?usage: pg-sandbox.sh start|stop DIR}

bindir=$(pg_config --bindir 2>/dev/null || true)
if [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
fi
[ -x "$bindir/initdb" ] || { echo "pg-sandbox: initdb of PostgreSQL 15 not found" >&2; exit 1; }

SUPERUSER=tvx_admin
SUPERPASS=tvx_admin_pw

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "pg-sandbox: no free port found" >&2
  return 1
}

init_cluster() {
  mkdir -p "$dir"
  chmod 755 "$dir"
  mkdir -p "$dir/socket" "$dir/tablespace"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir" "$dir/socket" "$dir/tablespace"
  local pwfile="$dir/.pw"
  echo "$SUPERPASS" > "$pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$pwfile"
  as_owner "$bindir/initdb" -D "$dir/data" -U "$SUPERUSER" --pwfile="$pwfile" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    as_owner "$bindir/initdb" -D "$dir/data" -U "$SUPERUSER" --pwfile="$pwfile" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$pwfile"
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir/socket'
shared_preload_libraries = 'plugin_debugger,pg_stat_statements'
lc_messages = 'C'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
log_min_messages = warning
CONF
}

case "$cmd" in
start)
  [ -f "$dir/data/PG_VERSION" ] || init_cluster
  if as_owner "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    [ -f "$dir/env" ] && { echo "pg-sandbox: already running"; exit 0; }
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast stop >/dev/null
  fi
  # Another server may take the port between the check and the start: try a few ports.
  started=0
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-p $port -k $dir/socket" start >/dev/null; then
      started=1
      break
    fi
  done
  [ "$started" = 1 ] || { tail -20 "$dir/server.log" >&2; exit 1; }
  cat >"$dir/env" <<ENV
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=$SUPERUSER
PGPASSWORD=$SUPERPASS
PGSOCKETDIR=$dir/socket
PGTABLESPACEDIR=$dir/tablespace
PGBINDIR=$bindir
ENV
  echo "pg-sandbox: running on 127.0.0.1:$port ($dir)"
  ;;
stop)
  if [ -f "$dir/data/PG_VERSION" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -f "$dir/env"
  ;;
*)
  echo "usage: pg-sandbox.sh start|stop DIR" >&2
  exit 2
  ;;
esac
