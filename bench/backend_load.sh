#!/usr/bin/env bash
# Load benchmark of lumora-backend (run by hand, not by CTest): the built server
# on loopback with a fresh SQLite file, then on PostgreSQL in a throw-away
# cluster (pg_virtualenv). For each driver: a 2-second warm-up, then
# `wrk -t4 -c16 -d10s --latency` with the clients' three headers on the
# section-switch settings read. Prints requests per second and the 99th
# percentile latency per driver. Target on an 8-core machine: at least
# 2,000 req/s and p99 under 20 ms with both drivers.
#
#   bench/backend_load.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${BUILD_DIR:-build}}"
BIN="$BUILD_DIR/backend/lumora-backend"
KEY="bench-anon-key"
QUERY="/rest/v1/app_settings?key=eq.pro_section&select=value"

if [ "${LUMORA_BENCH_INNER:-}" != "postgresql" ]; then
  command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 1; }
  if [ ! -x "$BIN" ]; then
    cmake --build "$BUILD_DIR" --target lumora-backend
  fi
fi

# Starts the server on the given --db value, measures, stops it.
measure() {
  local label="$1" db="$2" work log pid port
  work=$(mktemp -d)
  log="$work/server.log"
  "$BIN" --port 0 --anon-key "$KEY" --db "$db" --media "$work/media" 2>"$log" &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q "event=start" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  port=$(sed -n 's/.*event=start listen=[^ ]*:\([0-9][0-9]*\) .*/\1/p' "$log" | head -1)
  if [ -z "$port" ]; then
    echo "$label: the server did not start:" >&2
    cat "$log" >&2
    kill "$pid" 2>/dev/null || true
    rm -rf "$work"
    return 1
  fi
  local url="http://127.0.0.1:$port$QUERY"
  local headers=(-H "Content-Type: application/json" -H "apikey: $KEY" -H "Authorization: Bearer $KEY")
  wrk -t4 -c16 -d2s "${headers[@]}" "$url" >/dev/null
  local out
  out=$(wrk -t4 -c16 -d10s --latency "${headers[@]}" "$url")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
  local rps p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(grep -E "Non-2xx|Socket errors" <<<"$out" || true)
  printf '%-11s %10s req/s   p99 %s\n' "$label" "$rps" "$p99"
  [ -z "$errors" ] || echo "  $errors"
}

if [ "${LUMORA_BENCH_INNER:-}" = "postgresql" ]; then
  port="${PGPORT:-}"
  if [ -z "$port" ] && [ -n "${PGSYSCONFDIR:-}" ]; then
    port=$(sed -n 's/^port=//p' "$PGSYSCONFDIR/pg_service.conf" | head -1)
  fi
  port="${port:-5432}"
  db="lumora_bench_$$"
  psql -q -c "CREATE DATABASE $db" >/dev/null
  measure postgresql "postgresql://$PGUSER:$PGPASSWORD@${PGHOST:-localhost}:$port/$db"
  psql -q -c "DROP DATABASE $db WITH (FORCE)" >/dev/null
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
measure sqlite "$tmp/bench.sqlite"
if command -v pg_virtualenv >/dev/null 2>&1; then
  LUMORA_BENCH_INNER=postgresql BUILD_DIR="$BUILD_DIR" pg_virtualenv -t "$0" "$BUILD_DIR" 2>/dev/null \
    | grep -v "^Creating\|^Dropping" || echo "postgresql: no throw-away cluster could be started" >&2
else
  echo "postgresql: skipped (pg_virtualenv is not installed)"
fi
