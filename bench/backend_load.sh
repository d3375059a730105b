#!/usr/bin/env bash
# Load benchmark of lumora-backend (run by hand, not by CTest): the built server
# on loopback with a fresh SQLite file, then on PostgreSQL in a throw-away
# cluster (pg_virtualenv). For each driver and scenario: a 2-second warm-up,
# then `wrk -t4 -c16 -d10s --latency` with the clients' three headers. Prints
# requests per second and the 99th percentile latency per driver and scenario.
# Target on an 8-core machine: at least 2,000 req/s and p99 under 20 ms
# ("scan_code" on SQLite: at least 2,400 req/s; list_accounts: at least 1,000
# req/s and p99 under 30 ms on SQLite).
#
# The server runs with `--rate-limits off`: one address (wrk's) sends every
# request, which the per-address limits would otherwise refuse.
#
# Scenarios:
#   settings   the section-switch settings read (REST)
#   scan_code  "scan_code" of one unlimited tracked code, seeded through the
#              server's own requests: a large welcome gift (admin command),
#              then "create_org", "next_code", "upload_image" and "save"
#   scan_code_spread
#              "scan_code" spread over 100 unlimited tracked codes of 10
#              organisations, each request a random one (seeded the same way)
#   settings_under_attack
#              the settings read (wrk -t2 -c8 -d10s) while 48 clients guess
#              passwords with fresh device codes and 60 connections hold
#              partial 16 MB bodies; target p99 <= 50 ms. Prints the server's
#              peak resident memory.
#   settings_under_nested_bodies
#              the settings read (wrk -t2 -c8 -d10s) while 4 connections post,
#              one after another, 5 MiB bodies of arrays nested 28 deep (9 ×
#              9,999 of them) to "admin_ads" with the public key only; target
#              p99 <= 50 ms (the front reads each body in 128 KiB slices and
#              it is refused after a bounded number of values, in
#              milliseconds). Prints how many bodies were refused and, with
#              one worker, the server's page faults per refused body (a
#              figure the machine's load does not change; on a virtual
#              machine a fault of a fresh page is what a large body costs).
#   list_accounts
#              the console's first page of accounts ("developer_wallet"
#              "list_accounts", no search, limit 50) posted by the owner of
#              a developer account, over 1,000 organisations made by
#              parallel "create_org" requests (the seeding time is printed);
#              the first one is made a developer account (admin command)
#
# With `--workers N` the server runs N worker processes, with `--threads N`
# each process serves on N threads (PostgreSQL only; SQLite is measured with
# one process and one thread). Every figure is printed with the machine's
# load average (1, 5, 15 minutes) at its end.
#
#   bench/backend_load.sh [build-dir] [--workers N] [--threads N] [scenario...]
#   (default: build, one worker, one thread, all scenarios)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${BUILD_DIR:-build}}"
shift || true
WORKERS="${WORKERS:-1}"
THREADS="${THREADS:-1}"
rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --workers) WORKERS="$2"; shift 2 ;;
    --workers=*) WORKERS="${1#--workers=}"; shift ;;
    --threads) THREADS="$2"; shift 2 ;;
    --threads=*) THREADS="${1#--threads=}"; shift ;;
    *) rest+=("$1"); shift ;;
  esac
done
SCENARIOS="${rest[*]:-${SCENARIOS:-settings scan_code scan_code_spread list_accounts settings_under_attack settings_under_nested_bodies}}"
export SCENARIOS WORKERS THREADS
BIN="$BUILD_DIR/backend/lumora-backend"
KEY="bench-anon-key"
QUERY="/rest/v1/app_settings?key=eq.pro_section&select=value"
# A 1x1 PNG for the seeded code's picture.
PNG_B64="iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="

if [ "${LUMORA_BENCH_INNER:-}" != "postgresql" ]; then
  command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 1; }
  if [ ! -x "$BIN" ]; then
    cmake --build "$BUILD_DIR" --target lumora-backend
  fi
fi

# Posts a function call to the running server and prints the reply.
call() {
  curl -s -X POST "http://127.0.0.1:$port/functions/v1/$1" -H "Content-Type: application/json" \
    -H "apikey: $KEY" -H "Authorization: Bearer $KEY" --data-binary "$2"
}

# A text value of a flat JSON reply.
field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }

# Makes an organisation and one unlimited tracked code through the server's
# own requests and writes the wrk script that scans it.
seed_scan_code() {
  local lua="$1" created org token code saved
  created=$(call account_auth '{"action":"create_org","identifier":"Bench Org","device_code":"bench-device","device_name":"bench","password":"bench-pass"}')
  org=$(field org_code <<<"$created")
  token=$(field session_token <<<"$created")
  [ -n "$org" ] && [ -n "$token" ] || { echo "create_org failed: $created" >&2; return 1; }
  code=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$org\",\"device_code\":\"bench-device\",\"session_token\":\"$token\"}" | field code)
  [ -n "$code" ] || { echo "next_code failed" >&2; return 1; }
  call image_codes "{\"action\":\"upload_image\",\"org_code\":\"$org\",\"device_code\":\"upload\",\"code\":\"$code\",\"filename\":\"${code##*-}_smart.png\",\"image_base64\":\"$PNG_B64\"}" >/dev/null
  saved=$(call image_codes "{\"action\":\"save\",\"org_code\":\"$org\",\"device_code\":\"bench-device\",\"code\":\"$code\",\"data_type\":\"url\",\"data\":{\"url\":\"https://example.org/\"},\"image_url\":null,\"label\":null,\"visibility\":\"public_tracked\",\"session_token\":\"$token\",\"notify_on_scan\":false}")
  grep -q '"success":true' <<<"$saved" || { echo "save failed: $saved" >&2; return 1; }
  cat >"$lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = "$KEY"
wrk.headers["Authorization"] = "Bearer $KEY"
wrk.body = '{"full_code":"$code","device_code":"bench-scanner","org_code":"$org","method":"camera","fingerprint":"hwfp_00000000000000000000000000000000","platform":"windows","source":"lumora"}'
LUA
}

# Makes 10 organisations with 10 unlimited tracked codes each and writes the
# wrk script that scans a random one of the 100 with each request.
seed_spread() {
  local lua="$1" o i created org token code saved bodies=()
  for o in $(seq 1 10); do
    created=$(call account_auth "{\"action\":\"create_org\",\"identifier\":\"Spread Org $o\",\"device_code\":\"spread-$o\",\"device_name\":\"bench\",\"password\":\"bench-pass\"}")
    org=$(field org_code <<<"$created")
    token=$(field session_token <<<"$created")
    [ -n "$org" ] && [ -n "$token" ] || { echo "create_org failed: $created" >&2; return 1; }
    for i in $(seq 1 10); do
      code=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$org\",\"device_code\":\"spread-$o\",\"session_token\":\"$token\"}" | field code)
      [ -n "$code" ] || { echo "next_code failed" >&2; return 1; }
      call image_codes "{\"action\":\"upload_image\",\"org_code\":\"$org\",\"device_code\":\"upload\",\"code\":\"$code\",\"filename\":\"${code##*-}_smart.png\",\"image_base64\":\"$PNG_B64\"}" >/dev/null
      saved=$(call image_codes "{\"action\":\"save\",\"org_code\":\"$org\",\"device_code\":\"spread-$o\",\"code\":\"$code\",\"data_type\":\"url\",\"data\":{\"url\":\"https://example.org/\"},\"image_url\":null,\"label\":null,\"visibility\":\"public_tracked\",\"session_token\":\"$token\",\"notify_on_scan\":false}")
      grep -q '"success":true' <<<"$saved" || { echo "save failed: $saved" >&2; return 1; }
      bodies+=("  '{\"full_code\":\"$code\",\"device_code\":\"bench-scanner\",\"org_code\":\"$org\",\"method\":\"camera\",\"fingerprint\":\"hwfp_00000000000000000000000000000000\",\"platform\":\"windows\",\"source\":\"lumora\"}',")
    done
  done
  {
    echo 'wrk.method = "POST"'
    echo 'wrk.headers["Content-Type"] = "application/json"'
    echo "wrk.headers[\"apikey\"] = \"$KEY\""
    echo "wrk.headers[\"Authorization\"] = \"Bearer $KEY\""
    echo 'local bodies = {'
    printf '%s\n' "${bodies[@]}"
    echo '}'
    echo 'request = function() return wrk.format(nil, nil, nil, bodies[math.random(#bodies)]) end'
  } >"$lua"
}

# Writes the wrk script of the password guessers: every request a wrong
# password from a device code of its own.
guess_script() {
  local lua="$1" created org
  created=$(call account_auth '{"action":"create_org","identifier":"Guessed Org","device_code":"guessed-owner","device_name":"g","password":"right-pass"}')
  org=$(field org_code <<<"$created")
  [ -n "$org" ] || { echo "create_org failed: $created" >&2; return 1; }
  cat >"$lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = "$KEY"
wrk.headers["Authorization"] = "Bearer $KEY"
local n = 0
request = function()
  n = n + 1
  local body = '{"identifier":"$org","device_code":"guess-' .. tostring(math.random(1, 1000000000)) .. '-' .. n ..
    '","device_name":"$org","password":"wrong-' .. n .. '","admin_only":true}'
  return wrk.format(nil, nil, nil, body)
end
LUA
}

# Holds `count` connections that each announce a 16 MB body and send it
# slowly, until killed.
slow_bodies() {
  exec python3 - "$1" "$2" "$KEY" <<'PY'
import socket, sys, time
port, count, key = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def open_one():
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(("POST /functions/v1/image_codes HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               "apikey: %s\r\nContent-Length: %d\r\n\r\n" % (key, 16 * 1024 * 1024)).encode())
    return s
socks = [open_one() for _ in range(count)]
chunk = b" " * 65536
try:
    while True:
        for i, s in enumerate(socks):
            try:
                s.sendall(chunk)
            except OSError:
                socks[i] = open_one()  # dropped: the attacker comes back
        time.sleep(0.2)
except OSError:
    pass  # the server has stopped
PY
}

# Posts 5 MiB bodies of nested arrays to "admin_ads" from `count` connections,
# each waiting for its answer before the next, until killed; counts the
# answers in the file `tally`.
nested_bodies() {
  exec python3 - "$1" "$2" "$KEY" "$3" <<'PY'
import os, socket, sys, threading
port, count, key, tally = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
leaf = b"[" * 26 + b"]" * 26
body = (b'{"action":"list","org_code":"X","device_code":"y","x":['
        + b",".join(b"[" + b",".join([leaf] * 9999) + b"]" for _ in range(9)) + b"]}")
head = ("POST /functions/v1/admin_ads HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "apikey: %s\r\nContent-Length: %d\r\n\r\n" % (key, len(body))).encode()
answers = [0]
lock = threading.Lock()
def sender():
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port))
            while True:
                s.sendall(head + body)
                reply = b""
                while b"invalid_request" not in reply:
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError("closed")
                    reply += chunk
                with lock:
                    answers[0] += 1
                    # Written whole, so that a reader never sees it empty.
                    open(tally + ".part", "w").write(str(answers[0]))
                    os.replace(tally + ".part", tally)
        except OSError:
            pass  # dropped or the server has stopped: the sender comes back
threads = [threading.Thread(target=sender, daemon=True) for _ in range(count)]
for t in threads:
    t.start()
for t in threads:
    t.join()
PY
}

# Makes 1,000 organisations through parallel "create_org" requests, the first a
# developer account, checks its first page of accounts and writes the wrk
# script that posts it.
seed_list_accounts() {
  local lua="$1" created org token start body reply rows first
  start=$(date +%s.%N)
  created=$(call account_auth '{"action":"create_org","identifier":"Bench Operators","device_code":"bench-operator","device_name":"bench","password":"bench-pass"}')
  org=$(field org_code <<<"$created")
  token=$(field session_token <<<"$created")
  [ -n "$org" ] && [ -n "$token" ] || { echo "create_org failed: $created" >&2; return 1; }
  "$BIN" --db "$db" --media "$work/media" --make-developer "$org" >/dev/null || return 1
  seq -w 1 999 | xargs -P 8 -I{} curl -s -o /dev/null -X POST "http://127.0.0.1:$port/functions/v1/account_auth" \
    -H "Content-Type: application/json" -H "apikey: $KEY" -H "Authorization: Bearer $KEY" \
    --data-binary '{"action":"create_org","identifier":"Bench Org {}","device_code":"bench-device-{}","device_name":"bench","password":"bench-pass"}'
  awk -v label="$label" -v from="$start" -v to="$(date +%s.%N)" \
    'BEGIN { printf "  %s list_accounts: 1,000 organisations seeded in %.1f s\n", label, to - from }'
  body="{\"action\":\"list_accounts\",\"org_code\":\"$org\",\"device_code\":\"bench-operator\",\"session_token\":\"$token\",\"limit\":50,\"offset\":0}"
  reply=$(call developer_wallet "$body")
  rows=$(grep -o '"is_developer":[a-z]*' <<<"$reply" | wc -l)
  first=$(grep -o '"is_developer":[a-z]*' <<<"$reply" | head -1)
  [ "$rows" -eq 50 ] && [ "$first" = '"is_developer":true' ] \
    || { echo "list_accounts answered $rows rows, first $first: ${reply:0:200}" >&2; return 1; }
  cat >"$lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = "$KEY"
wrk.headers["Authorization"] = "Bearer $KEY"
wrk.body = '$body'
LUA
}

# Starts the server on the given --db value, measures each scenario, stops it.
measure() {
  local label="$1" db="$2" workers="${3:-1}" threads="${4:-1}" work log pid
  work=$(mktemp -d)
  log="$work/server.log"
  # The seeded organisation's welcome gift pays for every scan of the run.
  "$BIN" --db "$db" --media "$work/media" --set-setting welcome_gift '{"qr":100,"scans":100000000}' >/dev/null
  local group=()
  [ "$workers" -gt 1 ] && group=(--workers "$workers")
  [ "$threads" -gt 1 ] && group+=(--threads "$threads")
  "$BIN" --port 0 --anon-key "$KEY" --db "$db" --media "$work/media" --rate-limits off "${group[@]}" 2>"$log" &
  pid=$!
  [ "$workers" -gt 1 ] && label="$label w$workers"
  [ "$threads" -gt 1 ] && label="$label t$threads"
  for _ in $(seq 1 100); do
    # One start line per serving thread of every process.
    [ "$(grep -c "event=start" "$log" 2>/dev/null)" -ge $((workers * threads)) ] && break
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
  local headers=(-H "Content-Type: application/json" -H "apikey: $KEY" -H "Authorization: Bearer $KEY")
  local scenario out rps p99 errors
  for scenario in $SCENARIOS; do
    case "$scenario" in
      settings)
        local url="http://127.0.0.1:$port$QUERY"
        wrk -t4 -c16 -d2s "${headers[@]}" "$url" >/dev/null
        out=$(wrk -t4 -c16 -d10s --latency "${headers[@]}" "$url")
        ;;
      scan_code)
        if ! seed_scan_code "$work/scan.lua"; then
          echo "$label scan_code: seeding failed" >&2
          continue
        fi
        local url="http://127.0.0.1:$port/functions/v1/scan_code"
        wrk -t4 -c16 -d2s -s "$work/scan.lua" "$url" >/dev/null
        out=$(wrk -t4 -c16 -d10s --latency -s "$work/scan.lua" "$url")
        # Every answer must have been a counted scan.
        call scan_code "$(sed -n "s/^wrk.body = '\(.*\)'$/\1/p" "$work/scan.lua")" | grep -q '"result":"success"' \
          || echo "  $label scan_code: the last scan was not a success" >&2
        ;;
      scan_code_spread)
        if ! seed_spread "$work/spread.lua"; then
          echo "$label scan_code_spread: seeding failed" >&2
          continue
        fi
        local url="http://127.0.0.1:$port/functions/v1/scan_code"
        wrk -t4 -c16 -d2s -s "$work/spread.lua" "$url" >/dev/null
        out=$(wrk -t4 -c16 -d10s --latency -s "$work/spread.lua" "$url")
        ;;
      settings_under_attack)
        if ! guess_script "$work/guess.lua"; then
          echo "$label settings_under_attack: seeding failed" >&2
          continue
        fi
        wrk -t4 -c48 -d22s -s "$work/guess.lua" "http://127.0.0.1:$port/functions/v1/account_auth" >/dev/null &
        local guessers=$!
        slow_bodies "$port" 60 &
        local slow=$!
        sleep 3
        local url="http://127.0.0.1:$port$QUERY"
        out=$(wrk -t2 -c8 -d10s --latency "${headers[@]}" "$url")
        kill "$slow" 2>/dev/null || true
        wait "$guessers" 2>/dev/null || true
        wait "$slow" 2>/dev/null || true
        printf '%-11s %-10s peak memory %s, open files %s, load %s\n' "$label" "$scenario" \
          "$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$pid/status")" "$(ls "/proc/$pid/fd" | wc -l)" \
          "$(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
      settings_under_nested_bodies)
        local faults_before refused faults=""
        faults_before=$(awk '{print $10}' "/proc/$pid/stat")
        nested_bodies "$port" 4 "$work/nested.tally" &
        local nested=$!
        sleep 3
        local url="http://127.0.0.1:$port$QUERY"
        out=$(wrk -t2 -c8 -d10s --latency "${headers[@]}" "$url")
        kill "$nested" 2>/dev/null || true
        wait "$nested" 2>/dev/null || true
        refused=$(cat "$work/nested.tally" 2>/dev/null || true)
        if [ "$workers" -eq 1 ] && [ "${refused:-0}" -gt 0 ]; then
          faults=", page faults per body $(( ($(awk '{print $10}' "/proc/$pid/stat") - faults_before) / refused ))"
        fi
        printf '%-11s %-10s nested bodies refused: %s%s, load %s\n' "$label" "$scenario" \
          "${refused:-0}" "$faults" "$(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
      list_accounts)
        if ! seed_list_accounts "$work/accounts.lua"; then
          echo "$label list_accounts: seeding failed" >&2
          continue
        fi
        local url="http://127.0.0.1:$port/functions/v1/developer_wallet"
        wrk -t4 -c16 -d2s -s "$work/accounts.lua" "$url" >/dev/null
        out=$(wrk -t4 -c16 -d10s --latency -s "$work/accounts.lua" "$url")
        ;;
      *)
        echo "unknown scenario: $scenario" >&2
        continue
        ;;
    esac
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(grep -E "Non-2xx|Socket errors" <<<"$out" || true)
    printf '%-14s %-16s %10s req/s   p99 %-9s load %s\n' "$label" "$scenario" "$rps" "$p99" \
      "$(cut -d' ' -f1-3 /proc/loadavg)"
    [ -z "$errors" ] || echo "  $errors"
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}

if [ "${LUMORA_BENCH_INNER:-}" = "postgresql" ]; then
  port="${PGPORT:-}"
  if [ -z "$port" ] && [ -n "${PGSYSCONFDIR:-}" ]; then
    port=$(sed -n 's/^port=//p' "$PGSYSCONFDIR/pg_service.conf" | head -1)
  fi
  port="${port:-5432}"
  db="lumora_bench_$$"
  psql -q -c "CREATE DATABASE $db" >/dev/null
  measure postgresql "postgresql://$PGUSER:$PGPASSWORD@${PGHOST:-localhost}:$port/$db" "$WORKERS" "$THREADS"
  psql -q -c "DROP DATABASE $db WITH (FORCE)" >/dev/null
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# SQLite is served by one process only.
measure sqlite "$tmp/bench.sqlite" 1 1
if command -v pg_virtualenv >/dev/null 2>&1; then
  LUMORA_BENCH_INNER=postgresql BUILD_DIR="$BUILD_DIR" pg_virtualenv -t "$0" "$BUILD_DIR" 2>/dev/null \
    | grep -v "^Creating\|^Dropping" || echo "postgresql: no throw-away cluster could be started" >&2
else
  echo "postgresql: skipped (pg_virtualenv is not installed)"
fi
