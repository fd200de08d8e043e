#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on 127.0.0.1 for the program and its tests.
#
#   pg-sandbox.sh start DIR   create the cluster in DIR when missing, start it on a free port,
#                             write DIR/env (shell variables PGHOST, PGPORT, ...; PGCLIENTBINDIR
#                             is a folder of client programs that serve this server, for PATH)
#   pg-sandbox.sh stop DIR    stop it (no error when it is not running)
#
# The server is Debian's PostgreSQL 15 unless TARVENIX_PG_MAJOR names another major (12 to 18),
# whose binaries scripts/pg-binaries.sh fetches. A cluster keeps the major it was made with.
# The cluster belongs to the `postgres` system user when this runs as root (initdb refuses root).
set -euo pipefail

cmd=${1:?usage: pg-sandbox.sh start|stop DIR}
dir=${2:?usage: pg-sandbox.sh start|stop DIR}

major=${TARVENIX_PG_MAJOR:-}
[ -f "$dir/data/PG_VERSION" ] && major=$(cat "$dir/data/PG_VERSION")
if [ -n "$major" ] && [ "$major" != 15 ]; then
  bindir=$("$(dirname "$0")/pg-binaries.sh" "$major")
else
  bindir=$(pg_config --bindir 2>/dev/null || true)
  if [ ! -x "$bindir/initdb" ]; then
    bindir=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
  fi
fi
[ -x "$bindir/initdb" ] || { echo "pg-sandbox: initdb of PostgreSQL ${major:-15} not found" >&2; exit 1; }
if [ -n "${TARVENIX_PG_MAJOR:-}" ] && [ "$cmd" = start ] && [ -f "$dir/data/PG_VERSION" ] &&
  [ "$major" != "$TARVENIX_PG_MAJOR" ]; then
  echo "pg-sandbox: $dir holds a PostgreSQL $major cluster, not $TARVENIX_PG_MAJOR" >&2
  exit 1
fi

# The libraries to preload: the debugger and the statement statistics where this build has them.
preload_libraries() {
  local libs=() name
  for name in plugin_debugger pg_stat_statements; do
    if [ -f "$bindir/../lib/$name.so" ] || [ -f "$bindir/../lib/postgresql/$name.so" ]; then
      libs+=("$name")
    fi
  done
  (IFS=,; echo "${libs[*]}")
}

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
shared_preload_libraries = '$(preload_libraries)'
lc_messages = 'C'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
log_min_messages = warning
# Each test has a database of its own, so a run of the suite records tens of thousands of
# distinct statements: room for all of them, so that none is evicted while a test reads it (an
# entry made again after its eviction keeps the raw text, constants and all).
pg_stat_statements.max = 50000
CONF
  # The tests simulate EnterpriseDB catalogs by adding objects to pg_catalog, which a superuser's
  # session may allow itself from PostgreSQL 13 on; before it only the server's start can.
  if [ "${major:-15}" -lt 13 ]; then
    echo "allow_system_table_mods = on" >>"$dir/data/postgresql.conf"
  fi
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
  # pg_dump, pg_restore and psql of this major or newer; without them the program's backup and
  # restore, and the tests that compare through pg_dump, cannot serve this server.
  clients=$("$(dirname "$0")/pg-clients.sh" "$(cat "$dir/data/PG_VERSION")") ||
    { echo "pg-sandbox: no client programs for PostgreSQL $(cat "$dir/data/PG_VERSION")" >&2; clients=""; }
  cat >"$dir/env" <<ENV
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=$SUPERUSER
PGPASSWORD=$SUPERPASS
PGSOCKETDIR=$dir/socket
PGTABLESPACEDIR=$dir/tablespace
PGBINDIR=$bindir
PGCLIENTBINDIR=$clients
PGMAJOR=$(cat "$dir/data/PG_VERSION")
ENV
  echo "pg-sandbox: PostgreSQL $(cat "$dir/data/PG_VERSION") running on 127.0.0.1:$port ($dir)"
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
