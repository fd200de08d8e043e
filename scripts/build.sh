#!/usr/bin/env bash
# Configures (once) and builds the project with Ninja into ${TARVENIX_BUILD_DIR:-build}.
# Without arguments it builds everything (program, tests, benchmarks); with arguments it builds
# only those targets and what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVENIX_BUILD_DIR:-$root/build}
# The compiler cache finds a unit by its source and the headers the compiler named in its last
# dependency file (depend mode): a unit it has not seen is compiled at once, not run through the
# preprocessor first only to be hashed, which costs a cold build on a small machine minutes.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
if [ "${TARVENIX_SANITIZE:-0}" != 0 ]; then
  # The sanitizer build (scripts/test.sh --sanitize) is for the tests: no benchmarks. Configured on
  # every call so that a folder made without the sanitizers gets them.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TARVENIX_BUILD_TYPE:-RelWithDebInfo}" \
    -DTARVENIX_SANITIZE=ON -DTARVENIX_BUILD_BENCH=OFF >/dev/null
elif [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TARVENIX_BUILD_TYPE:-RelWithDebInfo}"
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"${TARVENIX_JOBS:-$(nproc)}" "${targets[@]}"
