#!/usr/bin/env bash
# How long a connection takes to notice a network that went silent: bench_halfread_cancel
# --dead-network run in a network namespace of its own (needs root), with a throwaway server of
# its own inside it, where dropping every packet of the loopback disturbs nobody else.
#
#   bench/dead_network.sh      (after scripts/build.sh bench_halfread_cancel)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVENIX_BUILD_DIR:-$root/build}
exec unshare -n bash -c '
  set -euo pipefail
  ip link set lo up
  dir=$(mktemp -d /tmp/tarvenix-deadnet-XXXXXX)
  trap "tc qdisc del dev lo root 2>/dev/null || true; \"$0\"/scripts/pg-sandbox.sh stop \"$dir\" >/dev/null || true; rm -rf \"$dir\"" EXIT
  "$0"/scripts/pg-sandbox.sh start "$dir" >/dev/null
  . "$dir/env"
  "$1"/bench/bench_halfread_cancel --dead-network \
    "host=$PGHOST port=$PGPORT user=$PGUSER password=$PGPASSWORD dbname=postgres"
' "$root" "$build"
