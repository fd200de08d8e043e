#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a throwaway PostgreSQL, runs every
# test with ctest against it, stops the server (also when tests fail) and exits with ctest's code.
# The server is Debian's PostgreSQL 15; TARVENIX_PG_MAJOR=12 ... 18 runs the suite against that
# major instead (scripts/pg-binaries.sh fetches it). Arguments go to ctest (-L services, -R ...).
#
#   test.sh [--sanitize] [ctest arguments]
#
# After the run it prints how many tests were skipped and why; with TARVENIX_STRICT_SKIPS=1 (CI) a
# skipped test of the round-trip, backup or restore suites fails the run (scripts/skipped-tests.py).
#
# --sanitize (or TARVENIX_SANITIZE=1) builds with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan and runs the suite there: any report of either, or a leak, fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --sanitize ]; then
  export TARVENIX_SANITIZE=1
  shift
fi
if [ "${TARVENIX_SANITIZE:-0}" != 0 ]; then
  export TARVENIX_SANITIZE=1
  export TARVENIX_BUILD_DIR=${TARVENIX_BUILD_DIR:-$root/build-asan}
  . "$root/scripts/sanitize-env.sh"
fi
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
# The client programs that serve this server come first on the path (pg_dump, pg_restore, psql).
[ -z "${PGCLIENTBINDIR:-}" ] || PATH="$PGCLIENTBINDIR:$PATH"
"$root/scripts/pg-fixture-roles.sh"
export TARVENIX_TEST_PG="host=$PGHOST port=$PGPORT user=$PGUSER password=$PGPASSWORD dbname=postgres connect_timeout=10"
export TARVENIX_TEST_TABLESPACE_DIR="$PGTABLESPACEDIR"

junit="$build/ctest-junit.xml"
rm -f "$junit"
set +e
(cd "$build" && ctest --output-on-failure --output-junit "$junit" -j"${TARVENIX_JOBS:-$(nproc)}" "$@")
rc=$?
# How many tests were skipped and why. TARVENIX_STRICT_SKIPS=1 (CI) fails the run when a test of
# the round-trip, backup or restore suites was skipped for anything but a newer server's feature.
if [ -f "$junit" ]; then
  strict=()
  [ "${TARVENIX_STRICT_SKIPS:-0}" = 0 ] || strict=(--strict)
  python3 "$root/scripts/skipped-tests.py" "$junit" "$build" "$PGMAJOR" "${strict[@]}" ||
    { [ "$rc" -ne 0 ] || rc=1; }
fi
set -e
exit $rc
