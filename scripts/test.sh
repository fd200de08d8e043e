#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a throwaway PostgreSQL, runs every
# test with ctest against it, stops the server (also when tests fail) and exits with ctest's code.
# The server is Debian's PostgreSQL 15; TARVENIX_PG_MAJOR=12 ... 18 runs the suite against that
# major instead (scripts/pg-binaries.sh fetches it). Arguments go to ctest (-L services, -R ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVENIX_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

sandbox=$(mktemp -d /tmp/tarvenix-pg-XXXXXX)
cleanup() {
  "$root/scripts/pg-sandbox.sh" stop "$sandbox" || true
  rm -rf "$sandbox"
}
trap cleanup EXIT

"$root/scripts/pg-sandbox.sh" start "$sandbox"
set -a
# shellcheck disable=SC1091
. "$sandbox/env"
set +a
"$root/scripts/pg-fixture-roles.sh"
export TARVENIX_TEST_PG="host=$PGHOST port=$PGPORT user=$PGUSER password=$PGPASSWORD dbname=postgres connect_timeout=10"
export TARVENIX_TEST_TABLESPACE_DIR="$PGTABLESPACEDIR"

set +e
(cd "$build" && ctest --output-on-failure -j"${TARVENIX_JOBS:-$(nproc)}" "$@")
rc=$?
set -e
exit $rc
