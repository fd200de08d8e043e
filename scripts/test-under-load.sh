#!/usr/bin/env bash
# The test command on a loaded machine: busy processes run beside the suite, as other work does on
# a shared or a small machine, so that a test that waits for a time or assumes a pace fails here
# before it fails someone else. Run it before every submission.
#
#   test-under-load.sh [--busy N | --load L] [test.sh arguments]
#
# N busy processes (default: 2.5 times the processors, TARVENIX_LOAD_BUSY overrides it) each keep
# a processor busy for as long as the tests run; they are started once the build is done (the
# build runs without them) and stopped when the run ends, however it ends. With --load, busy
# processes are added or taken away every ten seconds so that the machine's load average stays
# near L whatever else runs on it (other builds and tests count towards it): on a shared machine
# this is the load the tests meet, not the busy processes' number plus whatever the others do. Every other argument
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
target=
case ${1:-} in
  --busy)
    busy=${2:?usage: test-under-load.sh [--busy N | --load L] [test.sh arguments]}
    shift 2
    ;;
  --load)
    target=${2:?usage: test-under-load.sh [--busy N | --load L] [test.sh arguments]}
    shift 2
    ;;
esac
for number in "$busy" "$target"; do
  case $number in
    *[!0-9]*)
      echo "test-under-load: the number of busy processes or the load must be a whole number," \
        "not '$number'" >&2
      exit 2
      ;;
  esac
done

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

# A processor's worth of work that touches nothing: a shell that counts.
spin='n=0; while :; do n=$((n + 1)); done'

# Keeps the one-minute load average near its target: half the gap is closed every ten seconds
# (the average follows the processes with a delay, so closing all of it would overshoot).
keep_load() {
  local kids=() load gap
  trap 'kill "${kids[@]}" 2>/dev/null; exit 0' TERM INT
  while :; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    load=${load%.*}
    gap=$((target - load))
    if ((gap > 1)); then
      for ((i = 0; i < (gap + 1) / 2; i++)); do
        bash -c "$spin" &
        kids+=($!)
      done
    elif ((gap < -1)); then
      for ((i = 0; i < (1 - gap) / 2 && ${#kids[@]} > 0; i++)); do
        kill "${kids[-1]}" 2>/dev/null || true
        unset 'kids[-1]'
      done
    fi
    sleep 10 &
    wait $!
  done
}

if [ -n "$target" ]; then
  keep_load &
  pids+=($!)
  echo "test-under-load: the load kept near $target beside the tests on $cores processors;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
else
  for ((i = 0; i < busy; i++)); do
    bash -c "$spin" &
    pids+=($!)
  done
  echo "test-under-load: $busy busy processes beside the tests on $cores processors;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
fi

set +e
"$root/scripts/test.sh" "$@"
rc=$?
set -e
echo "test-under-load: the tests ended with code $rc; load average $(cut -d' ' -f1-3 /proc/loadavg)"
exit $rc
