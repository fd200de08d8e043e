#!/usr/bin/env bash
# The test command on a loaded machine: busy processes run beside the suite, as other work does on
# a shared or a small machine, so that a test that waits for a time or assumes a pace fails here
# before it fails someone else. Run it before every submission.
#
#   test-under-load.sh [--busy N] [test.sh arguments]
#
# N busy processes (default: 2.5 times the processors, TARVENIX_LOAD_BUSY overrides it) each keep
# a processor busy for as long as the tests run; they are started once the build is done (the
# build runs without them) and stopped when the run ends, however it ends. Every other argument
# goes to scripts/test.sh and through it to ctest, so chosen labels or tests, a repeat and another
# major work as there:
#
#   scripts/test-under-load.sh                                  # the whole suite
#   scripts/test-under-load.sh -L datatools                     # one folder's tests
#   scripts/test-under-load.sh -R 'ScriptOptions' --repeat until-fail:20
#   TARVENIX_PG_MAJOR=12 scripts/test-under-load.sh --busy 12 -L sqltools
#
# It prints the load average when the tests start and when they end, and exits with the test
# command's code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

cores=$(nproc)
busy=${TARVENIX_LOAD_BUSY:-$(((cores * 5 + 1) / 2))}
if [ "${1:-}" = --busy ]; then
  busy=${2:?usage: test-under-load.sh [--busy N] [test.sh arguments]}
  shift 2
fi
case $busy in
  '' | *[!0-9]*)
    echo "test-under-load: the number of busy processes must be a whole number, not '$busy'" >&2
    exit 2
    ;;
esac

# The build first, on its own: the load is for the tests.
"$root/scripts/setup.sh"
if [ "${1:-}" = --sanitize ] || [ "${TARVENIX_SANITIZE:-0}" != 0 ]; then
  TARVENIX_SANITIZE=1 TARVENIX_BUILD_DIR=${TARVENIX_BUILD_DIR:-$root/build-asan} \
    "$root/scripts/build.sh"
else
  "$root/scripts/build.sh"
fi

pids=()
stop_busy() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_busy EXIT
trap 'stop_busy; exit 130' INT
trap 'stop_busy; exit 143' TERM

for ((i = 0; i < busy; i++)); do
  # A processor's worth of work that touches nothing: a shell that counts.
  bash -c 'n=0; while :; do n=$((n + 1)); done' &
  pids+=($!)
done
echo "test-under-load: $busy busy processes beside the tests on $cores processors;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"

set +e
"$root/scripts/test.sh" "$@"
rc=$?
set -e
echo "test-under-load: the tests ended with code $rc; load average $(cut -d' ' -f1-3 /proc/loadavg)"
exit $rc
