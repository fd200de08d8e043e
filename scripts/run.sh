#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts the local PostgreSQL sandbox (kept
# between runs, with its demo database) and starts tarvenix logged on to it. Extra arguments go
# to tarvenix. Without a display the program runs under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVENIX_BUILD_DIR:-$root/build}
sandbox=${TARVENIX_SANDBOX_DIR:-/var/tmp/tarvenix-sandbox-$(id -u)}
demo_db=tarvenix_demo

"$root/scripts/setup.sh"
# Only the program and the files beside it: the tests and benchmarks are the test command's.
"$root/scripts/build.sh" tarvenix_program

"$root/scripts/pg-sandbox.sh" start "$sandbox"
trap '"$root/scripts/pg-sandbox.sh" stop "$sandbox"' EXIT
set -a
# shellcheck disable=SC1091
. "$sandbox/env"
set +a
# The client programs that serve this server come first on the path (pg_dump, pg_restore, psql).
[ -z "${PGCLIENTBINDIR:-}" ] || PATH="$PGCLIENTBINDIR:$PATH"
"$root/scripts/pg-fixture-roles.sh"
if [ "$(psql -X -At -d postgres -c "SELECT count(*) FROM pg_database WHERE datname = '$demo_db'")" = 0 ]; then
  createdb "$demo_db"
  # A demo that fails half-way is dropped, so that the next run builds it again.
  if ! psql -X -q -v ON_ERROR_STOP=1 --single-transaction -d "$demo_db" -f "$root/scripts/demo.sql"; then
    dropdb "$demo_db"
    exit 1
  fi
  echo "run: demo database $demo_db created"
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/tarvenix-runtime-XXXXXX)
  export XDG_RUNTIME_DIR
fi

# The log-on schema is the demo's sales schema, so that the first view shows its objects.
args=("/U=$PGUSER" "/PS=$PGPASSWORD" "/H=$PGHOST" "/P=$PGPORT" "/D=$demo_db" "/S=sales" "$@")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/src/app/tarvenix" "${args[@]}"
else
  echo "run: no display, starting under Xvfb"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$build/src/app/tarvenix" "${args[@]}"
fi
