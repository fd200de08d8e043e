#!/usr/bin/env bash
# Login roles every test run can rely on, besides the superuser (PGHOST, PGPORT, PGUSER and
# PGPASSWORD point at the sandbox).
set -euo pipefail
psql -X -q -v ON_ERROR_STOP=1 -d postgres <<'SQL'
DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tvx_alice') THEN
    CREATE ROLE tvx_alice LOGIN PASSWORD 'alice_pw';
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tvx_bob') THEN
    CREATE ROLE tvx_bob LOGIN PASSWORD 'bob_pw';
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tvx_group') THEN
    CREATE ROLE tvx_group NOLOGIN;
  END IF;
END $$;
SQL
