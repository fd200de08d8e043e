#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on 127.0.0.1 that takes TCP connections over TLS only, for the
# tests of encrypted log-ons and for trying them by hand.
#
#   pg-tls-sandbox.sh start DIR   make the certificates in DIR/certs, create the cluster in DIR
#                                 (scripts/pg-sandbox.sh), start it with ssl = on and write
#                                 DIR/env as pg-sandbox.sh does
#   pg-tls-sandbox.sh stop DIR    stop it
#
# DIR/certs holds:
#   ca.crt                    the authority that signed the server's and the client's certificate
#   server.crt, server.key    the server's certificate, for localhost and 127.0.0.1
#   client.crt, client.key    a client certificate for the role tvx_tls (its common name)
#   other-ca.crt              an authority that signed neither
# pg_hba.conf lets tvx_tls in by its certificate and every other role by password, over TLS only
# ("hostssl"); an unencrypted TCP connection finds no line. The socket takes everyone (trust).
# Exits with 3 when the server build has no TLS support.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmd=${1:?usage: pg-tls-sandbox.sh start|stop DIR}
dir=${2:?usage: pg-tls-sandbox.sh start|stop DIR}

if [ "$cmd" = stop ]; then
  exec "$root/scripts/pg-sandbox.sh" stop "$dir"
fi
[ "$cmd" = start ] || { echo "usage: pg-tls-sandbox.sh start|stop DIR" >&2; exit 2; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# The cluster as every sandbox has it, stopped again to take the TLS settings.
"$root/scripts/pg-sandbox.sh" start "$dir" >/dev/null
"$root/scripts/pg-sandbox.sh" stop "$dir"

certs="$dir/certs"
if [ ! -f "$certs/client.crt" ]; then
  mkdir -p "$certs"
  (
    cd "$certs"
    key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${key[@]}" -days 3650 -subj "/CN=Tarvenix test authority" \
      -keyout ca.key -out ca.crt 2>/dev/null
    openssl req -x509 "${key[@]}" -days 3650 -subj "/CN=Another authority" \
      -keyout other-ca.key -out other-ca.crt 2>/dev/null
    openssl req -new "${key[@]}" -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 \
      -extfile server.ext -out server.crt 2>/dev/null
    openssl req -new "${key[@]}" -subj "/CN=tvx_tls" -keyout client.key -out client.csr 2>/dev/null
    openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 \
      -out client.crt 2>/dev/null
    rm -f ./*.csr server.ext ca.srl
  )
  chmod 755 "$certs"
  chmod 644 "$certs"/*.crt
  chmod 600 "$certs"/*.key
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$certs/server.key"
fi

data="$dir/data"
if ! grep -q '^ssl = on' "$data/postgresql.conf"; then
  cat >>"$data/postgresql.conf" <<CONF
ssl = on
ssl_cert_file = '$certs/server.crt'
ssl_key_file = '$certs/server.key'
ssl_ca_file = '$certs/ca.crt'
CONF
  cat >"$data/pg_hba.conf" <<HBA
local   all  all                  trust
hostssl all  tvx_tls  127.0.0.1/32  cert
hostssl all  all      127.0.0.1/32  scram-sha-256
HBA
fi

if ! "$root/scripts/pg-sandbox.sh" start "$dir"; then
  if grep -q 'not supported by this build' "$dir/server.log" 2>/dev/null; then
    echo "pg-tls-sandbox: this server build has no TLS support" >&2
    exit 3
  fi
  exit 1
fi
# shellcheck disable=SC1091
. "$dir/env"
# psql of the client programs where the server's build carries none (the fetched newer majors).
psql=$PGBINDIR/psql
[ -x "$psql" ] || psql=${PGCLIENTBINDIR:-}/psql
as_owner "$psql" -X -q -h "$dir/socket" -p "$PGPORT" -U "$PGUSER" -d postgres \
  -v ON_ERROR_STOP=1 -c "DO \$\$ BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tvx_tls') THEN
      CREATE ROLE tvx_tls LOGIN;
    END IF;
  END \$\$"
