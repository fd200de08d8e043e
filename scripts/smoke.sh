#!/usr/bin/env bash
# The smoke run of CI: the program binary as built, under Xvfb at 1600x1000, logged on from its
# command line to a throwaway PostgreSQL holding the demo database of the run command. The
# program's smoke run (TARVENIX_SMOKE, src/app/smoke.h) opens the editor of a partitioned table,
# shows every page, closes it with a change pending and closes the main window. This fails on a
# crash, a hang, a fault the run reports (a page left empty while the catalog has rows, an
# unexpected message, a shortcut two commands hold) and on any warning of Qt about an ambiguous
# shortcut. Settings start empty: the default options.
#
#   smoke.sh [--readme] [folder for the log and the pictures of the pages]
#
# With --readme a run that passed also refreshes the README's picture of the main window
# (docs/main-window.png) from its picture of the schema's list.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVENIX_BUILD_DIR:-$root/build}
readme=0
if [ "${1:-}" = --readme ]; then
  readme=1
  shift
fi
out=${1:-$build/smoke}
table=${TARVENIX_SMOKE_TABLE:-sales.shipment}

"$root/scripts/setup.sh" >/dev/null
"$root/scripts/build.sh" tarvenix_program

# The server's folder stands on its own, as the test command's does: the server's user must
# reach it, and the program's home folder is nobody else's.
work=$(mktemp -d /tmp/tarvenix-smoke-XXXXXX)
sandbox=$(mktemp -d /tmp/tarvenix-pg-XXXXXX)
cleanup() {
  "$root/scripts/pg-sandbox.sh" stop "$sandbox" >/dev/null || true
  rm -rf "$work" "$sandbox"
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
createdb tarvenix_demo
psql -X -q -v ON_ERROR_STOP=1 --single-transaction -d tarvenix_demo -f "$root/scripts/demo.sql"

rm -rf "$out"
mkdir -p "$out" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
log="$out/smoke.log"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY \
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_RUNTIME_DIR="$work/runtime" TARVENIX_REGISTRY="$work/home/registry.reg" \
  TARVENIX_DOCUMENTS_DIR="$work/home/documents" TARVENIX_DATA_DIR="$work/home/data" \
  TARVENIX_NO_DESKTOP_OPEN=1 QT_QPA_PLATFORM=xcb \
  TARVENIX_SMOKE="$table" TARVENIX_SMOKE_SHOTS="$out" \
  timeout -k 10 300 xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/src/app/tarvenix" "/U=$PGUSER" "/PS=$PGPASSWORD" "/H=$PGHOST" "/P=$PGPORT" \
  "/D=tarvenix_demo" "/S=${table%%.*}" >"$log" 2>&1
rc=$?
set -e
cat "$log"

failed=0
if [ "$rc" -ne 0 ]; then
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "smoke.sh: the program did not end within 5 minutes" >&2
  elif [ "$rc" -gt 128 ]; then
    echo "smoke.sh: the program ended by signal $((rc - 128))" >&2
  else
    echo "smoke.sh: the program ended with $rc" >&2
  fi
  failed=1
fi
if grep -q "Ambiguous shortcut" "$log"; then
  echo "smoke.sh: Qt warned of an ambiguous shortcut" >&2
  failed=1
fi
if ! grep -q "^smoke: passed$" "$log"; then
  echo "smoke.sh: the smoke run did not pass" >&2
  failed=1
fi
if [ "$failed" -eq 0 ] && [ "$readme" -eq 1 ]; then
  picture=$(ls "$out"/*-schema-list.png 2>/dev/null | head -n 1)
  if [ -z "$picture" ]; then
    echo "smoke.sh: the run took no picture of the schema's list" >&2
    failed=1
  else
    mkdir -p "$root/docs"
    cp "$picture" "$root/docs/main-window.png"
    echo "smoke.sh: docs/main-window.png refreshed"
  fi
fi
[ "$failed" -eq 0 ] && echo "smoke.sh: passed (log and pictures in $out)"
exit "$failed"
