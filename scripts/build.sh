#!/usr/bin/env bash
# Configures (once) and builds the project with Ninja into ${TARVENIX_BUILD_DIR:-build}.
# Without arguments it builds everything (program, tests, benchmarks); with arguments it builds
# only those targets and what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVENIX_BUILD_DIR:-$root/build}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# TARVENIX_ODR_CHECK=1 (CI) also links the program once more with link-time optimisation, which
# fails on a name that two libraries define differently; the folder is configured again whenever
# the setting changes.
odr_check=OFF
if [ "${TARVENIX_ODR_CHECK:-0}" != 0 ]; then odr_check=ON; fi
if [ "${TARVENIX_SANITIZE:-0}" != 0 ]; then
  # The sanitizer build (scripts/test.sh --sanitize) is for the tests: no benchmarks. Configured on
  # every call so that a folder made without the sanitizers gets them.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TARVENIX_BUILD_TYPE:-RelWithDebInfo}" \
    -DTARVENIX_SANITIZE=ON -DTARVENIX_BUILD_BENCH=OFF -DTARVENIX_ODR_CHECK=$odr_check >/dev/null
elif [ ! -f "$build/build.ninja" ] ||
  ! grep -qx "TARVENIX_ODR_CHECK:BOOL=$odr_check" "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TARVENIX_BUILD_TYPE:-RelWithDebInfo}" \
    -DTARVENIX_ODR_CHECK=$odr_check
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"${TARVENIX_JOBS:-$(nproc)}" "${targets[@]}"
