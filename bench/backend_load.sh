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
# The server runs with `--rate-limits off` and `--serving-share 1000` (or
# $SERVING_SHARE): one address (wrk's) sends every request, which the
# per-address limits and serving-time share would otherwise refuse or hold
# back. The fair-share and fair-work scenarios are also meant to be run with
# the server's own share (SERVING_SHARE=250), which bounds what an attacker's
# refused requests cost the serving thread.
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
#   settings_under_heartbeats
#              the settings read (wrk -t2 -c8 -d10s, a 30 s timeout, so that
#              a silent server shows in the percentiles) while 64 realtime
#              sockets from one address (127.0.0.2), public key only, no
#              join, a 4 KiB receive buffer, send heartbeat frames as fast as
#              the kernel takes them (a dropped socket comes back); target
#              p99 <= 50 ms. Prints the frames sent and the peak memory
#              (these three scenarios: the largest server process's peak
#              resident memory during the scenario alone).
#   settings_under_fanout
#              the settings read (as above) while 16 addresses (127.0.0.10
#              to .25) x 64 realtime sockets x 16 channels, all on the
#              members of one organisation with its owner's credential,
#              never read after their joins are answered, and 6 connections
#              add and remove that organisation's members; target p99 <= 50
#              ms. Prints the channels joined, the member changes made and
#              the peak memory.
#   settings_under_trickled_bodies
#              the settings read (as above) while 10 addresses (127.0.0.40
#              to .49) x 2 connections declare 6 MiB bodies to "admin_ads"
#              without a credential and send 17 KiB of spaces a second, and
#              an organisation uploads a 2 MiB "upload_image" after its
#              "next_code"; targets p99 <= 50 ms and the upload served within
#              seconds. Prints the upload's answer and time, and the peak
#              memory.
#   settings_under_large_pixels
#              the settings read (as above) while one organisation's owner
#              (127.0.0.50) uploads, from 6 connections one after another, a
#              PNG of about 100 KB that decodes to 5000 x 5000 pixels on
#              numbers of its own, and 8 addresses (127.0.0.60 to .67) post
#              2 MiB bodies of "A" after a lead that passes (their own
#              numbers and upload tokens); a new organisation uploads a 2 MiB
#              "upload_image" beside them. Targets p99 <= 50 ms and the
#              upload served. Prints the attackers' answers, the upload's
#              answer and time, and the peak memory.
#   fair_connections, fair_checks, fair_heartbeats, fair_uploads
#              a process cap filled by many addresses, each within its own
#              share, while a new client (127.0.0.200) reads the settings
#              (one after another on a kept-alive connection, 15 s), signs
#              in, joins its organisation's channel and uploads a 2 MiB
#              picture; target: its reads p99 <= 50 ms and its sign-in, join
#              and upload served. Prints those, the attack's tally, the
#              server's log lines of "server_busy" and shed units, its peak
#              memory and what it keeps resident after the attack:
#              fair_connections: 34 addresses (127.0.1.1 on) x 250 idle
#                kept-alive connections, one GET each (8,500: the process
#                holds 8,192); a dropped connection comes back;
#              fair_checks: 16 addresses (127.0.2.1 on) x 4 realtime sockets
#                joining with a wrong credential, 64 joins a socket, then a
#                new socket (2,048 checks a second: the process checks 1,024);
#              fair_heartbeats: 100 addresses (127.0.3.1 on) x 4 sockets x
#                120 heartbeats a second (48,000: the process reads 32,768);
#                the new client's socket sends one a second and must not be
#                closed;
#              fair_uploads: 60 addresses a serving thread (127.0.4.1 on,
#                at most 250) each trickle (24 KiB
#                a second) one upload of their organisation's own issued
#                numbers, with a lead that passes, slightly smaller than the
#                new client's; the new client sends its two uploads at
#                200 KB/s, one after the other.
#   fair_pictures, fair_good_rate_uploads
#              work that waits in queues, while a new client (127.0.0.200,
#              an organisation of its own) reads the settings one after
#              another on a kept-alive connection, signs in one after
#              another and uploads two 2 MiB pictures; its figures are taken
#              first with nothing else running (8 s, no uploads), then under
#              the attack. Targets: reads p99 <= 50 ms, sign-in p99 <= 3 x
#              its quiet figure, the uploads served. Prints both figures,
#              the uploads' answers and slowest time, the attack's answers
#              and the peak memory:
#              fair_pictures: one organisation's owner (127.0.0.50) uploads
#                from 24 connections, one upload after another each, on 20
#                numbers of its own, PNGs that declare 4,096 x 4,096 pixels
#                of 16-bit grey with alpha (the largest picture within the
#                bounds: 64 MiB decoded); the new client's uploads are sent
#                at once;
#              fair_good_rate_uploads: 60 addresses a serving thread
#                (127.0.4.1 on, at most 250) each keep one 1.9 MB upload of
#                their organisation's own numbers going at 76 KB/s (above a
#                good rate: never ended for slowness); the new client sends
#                its uploads at 200 KB/s.
#   fair_quiet the new client alone, for its quiet figures (sign-in p99).
#   join_flood 64 addresses (127.0.2.1 on) x 4 realtime sockets joining with a
#              wrong credential as fast as answered (as fair_checks), and the
#              new client as above; target: reads p99 <= 50 ms, sign-in p99
#              <= 3 x fair_quiet's.
#   outnumbered_checks, outnumbered_connections
#              more addresses (OUTNUMBER, 300; 127.0.5.1 on) than the lowered
#              caps' units (LUMORA_BENCH_CAPS: 64 credential checks a second,
#              128 connections, 128 sockets; run these apart from the other
#              scenarios): outnumbered_checks: one socket each, one wrong join
#              each right after every second boundary; outnumbered_connections:
#              one idle kept-alive connection each; the new client as above,
#              same targets, its join and upload served.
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
SERVING_SHARE="${SERVING_SHARE:-1000}"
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
SCENARIOS="${rest[*]:-${SCENARIOS:-settings scan_code scan_code_spread list_accounts settings_under_attack settings_under_nested_bodies settings_under_heartbeats settings_under_fanout settings_under_trickled_bodies settings_under_large_pixels fair_connections fair_checks fair_heartbeats fair_uploads fair_pictures fair_good_rate_uploads}}"
# The outnumbered scenarios lower the process's caps (of credential checks,
# connections and sockets) below the addresses they use: run them apart from
# the others, whose figures would be those of the lowered caps.
OUTNUMBER="${OUTNUMBER:-300}"
CAPS=""
case " $SCENARIOS " in
  *" outnumbered_"*) CAPS="${CAPS_OUTNUMBERED:-credential_checks=64,http_connections=128,realtime_sockets=128}" ;;
esac
export SCENARIOS WORKERS THREADS SERVING_SHARE OUTNUMBER CAPS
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

# Makes an organisation named $1, owned by the device $2, through the server's
# own request, and sets `org`, `token` and `id` (the calling scenario's
# locals); false, saying so, when the server made none.
new_org() {
  local created
  created=$(call account_auth "{\"action\":\"create_org\",\"identifier\":\"$1\",\"device_code\":\"$2\",\"device_name\":\"bench\",\"password\":\"bench-pass\"}") || true
  org=$(field org_code <<<"$created")
  token=$(field session_token <<<"$created")
  id=$(field org_id <<<"$created")
  [ -n "$org" ] && [ -n "$token" ] && [ -n "$id" ] || { echo "$label $scenario: create_org failed: $created" >&2; return 1; }
}

# Makes an organisation and one unlimited tracked code through the server's
# own requests and writes the wrk script that scans it.
seed_scan_code() {
  local lua="$1" created org token next code upload_token saved
  created=$(call account_auth '{"action":"create_org","identifier":"Bench Org","device_code":"bench-device","device_name":"bench","password":"bench-pass"}')
  org=$(field org_code <<<"$created")
  token=$(field session_token <<<"$created")
  [ -n "$org" ] && [ -n "$token" ] || { echo "create_org failed: $created" >&2; return 1; }
  next=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$org\",\"device_code\":\"bench-device\",\"session_token\":\"$token\"}")
  code=$(field code <<<"$next")
  upload_token=$(field upload_token <<<"$next")
  [ -n "$code" ] || { echo "next_code failed" >&2; return 1; }
  call image_codes "{\"action\":\"upload_image\",\"org_code\":\"$org\",\"device_code\":\"upload\",\"code\":\"$code\",\"upload_token\":\"$upload_token\",\"filename\":\"${code##*-}_smart.png\",\"image_base64\":\"$PNG_B64\"}" >/dev/null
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
  local lua="$1" o i created org token next code upload_token saved bodies=()
  for o in $(seq 1 10); do
    created=$(call account_auth "{\"action\":\"create_org\",\"identifier\":\"Spread Org $o\",\"device_code\":\"spread-$o\",\"device_name\":\"bench\",\"password\":\"bench-pass\"}")
    org=$(field org_code <<<"$created")
    token=$(field session_token <<<"$created")
    [ -n "$org" ] && [ -n "$token" ] || { echo "create_org failed: $created" >&2; return 1; }
    for i in $(seq 1 10); do
      next=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$org\",\"device_code\":\"spread-$o\",\"session_token\":\"$token\"}")
      code=$(field code <<<"$next")
      upload_token=$(field upload_token <<<"$next")
      [ -n "$code" ] || { echo "next_code failed" >&2; return 1; }
      call image_codes "{\"action\":\"upload_image\",\"org_code\":\"$org\",\"device_code\":\"upload\",\"code\":\"$code\",\"upload_token\":\"$upload_token\",\"filename\":\"${code##*-}_smart.png\",\"image_base64\":\"$PNG_B64\"}" >/dev/null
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

# The client side of a realtime socket, shared by the realtime attackers: a
# socket from a given loopback address, upgraded with the public key, masked
# text frames (a zero mask leaves the payload as it is), and the server's
# frames read back. The open-files limit is raised to its hard limit.
WS_PY=$(cat <<'PY'
import json, os, resource, selectors, socket, sys, threading, time
resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)
def ws_open(port, key, address, rcvbuf=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.settimeout(10)
    try:
        s.bind((address, 0))
        s.connect(("127.0.0.1", port))
        s.sendall(("GET /realtime/v1/websocket?apikey=%s&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n" % key).encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = s.recv(4096)
            if not chunk:
                raise OSError("closed")
            reply += chunk
        if not reply.startswith(b"HTTP/1.1 101"):
            raise OSError(reply.split(b"\r\n")[0].decode(errors="replace"))
    except BaseException:
        s.close()
        raise
    return s
def frame(obj):
    data = json.dumps(obj, separators=(",", ":")).encode()
    n = len(data)
    size = bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + n.to_bytes(2, "big")
    return bytes([0x81]) + size + b"\0\0\0\0" + data
def read_frames(s, want, holding=b""):
    # Reads until `want` frames holding `holding` have arrived.
    frames, buf = [], b""
    while sum(holding in f for f in frames) < want:
        chunk = s.recv(65536)
        if not chunk:
            raise OSError("closed")
        buf += chunk
        while len(buf) >= 2:
            n, at = buf[1] & 0x7f, 2
            if n == 126:
                n, at = int.from_bytes(buf[2:4], "big"), 4
            elif n == 127:
                n, at = int.from_bytes(buf[2:10], "big"), 10
            if len(buf) < at + n:
                break
            frames.append(buf[at:at + n])
            buf = buf[at + n:]
    return frames
def write_tally(path, text):
    # Written whole, so that a reader never sees it empty.
    open(path + ".part", "w").write(text)
    os.replace(path + ".part", path)
PY
)
realtime_py() {
  local code="$1"
  shift
  exec python3 -c "$WS_PY
$code" "$@"
}

# Opens `count` realtime sockets from `address` with the public key only, that
# join nothing and read nothing (a 4 KiB receive buffer), and sends heartbeat
# frames on them as fast as the kernel takes them, for `seconds`; a dropped
# socket comes back. Writes the frames sent and the sockets reopened to `tally`.
heartbeat_flood() {
  realtime_py "$(cat <<'PY'
port, count, key, address, seconds, tally = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5]), sys.argv[6]
beat = frame({"topic": "phoenix", "event": "heartbeat", "payload": {}, "ref": "1"})
burst = memoryview(beat * (65536 // len(beat)))
sel = selectors.DefaultSelector()
at = {}  # bytes of the burst sent on each socket, so that frames stay whole
sent, opened, refused = 0, 0, 0
end = time.monotonic() + seconds
def open_one():
    global opened, refused
    try:
        s = ws_open(port, key, address, 4096)
    except OSError:
        refused += 1
        return
    opened += 1
    s.setblocking(False)
    sel.register(s, selectors.EVENT_WRITE)
    at[s] = 0
for _ in range(count):
    open_one()
while time.monotonic() < end:
    for _ in range(count - len(at)):
        if time.monotonic() < end:
            open_one()
    if not at:
        time.sleep(0.1)
        continue
    for ready, _ in sel.select(0.2):
        s = ready.fileobj
        try:
            n = s.send(burst[at[s]:])
        except BlockingIOError:
            continue
        except OSError:
            sel.unregister(s)
            s.close()
            del at[s]
            continue
        sent += n
        at[s] = (at[s] + n) % len(burst)
write_tally(tally, "%d frames sent, %d sockets opened, %d refused" % (sent // len(beat), opened, refused))
PY
)" "$@"
}

# Opens `per_address` realtime sockets from each of `addresses` loopback
# addresses (127.0.0.<first> on), joins `channels` channels on each, every one
# on the members of the organisation `account` with its owner's credential,
# reads the joins' answers and then nothing more, and holds them for
# `seconds`. Writes the channels joined to `tally` once all are.
fanout_sockets() {
  realtime_py "$(cat <<'PY'
(port, key, first, addresses, per_address, channels, org, device, token, account, seconds, tally) = sys.argv[1:13]
port, first, addresses, per_address, channels = int(port), int(first), int(addresses), int(per_address), int(channels)
held, joined, refused = [], 0, 0
for a in range(addresses):
    opened = []
    for _ in range(per_address):
        try:
            opened.append(ws_open(port, key, "127.0.0.%d" % (first + a)))
        except OSError:
            refused += 1
    for i, s in enumerate(opened):
        joins = b"".join(frame({"topic": "realtime:fan-%d-%d-%d" % (a, i, c), "event": "phx_join", "ref": str(c),
                                "join_ref": str(c),
                                "payload": {"config": {"postgres_changes": [{"event": "*", "schema": "public",
                                                                             "table": "members",
                                                                             "filter": "account_id=eq." + account}]},
                                            "org_code": org, "device_code": device, "session_token": token}})
                         for c in range(channels))
        try:
            s.sendall(joins)
        except OSError:
            refused += 1
    for s in opened:
        try:
            replies = [r for r in read_frames(s, channels, b'"phx_reply"') if b'"phx_reply"' in r]
            joined += sum(b'"status":"ok"' in r for r in replies)
        except OSError:
            pass
    held += opened
write_tally(tally, "%d channels joined on %d sockets (%d refused)" % (joined, len(held), refused))
time.sleep(float(seconds))
PY
)" "$@"
}

# `count` connections that each add a member to the organisation and remove
# it again, one request after another, for `seconds`; writes the member
# changes made to `tally`.
member_churn() {
  exec python3 - "$@" <<'PY'
import http.client, json, os, sys, threading, time
port, key, org, device, token, count, seconds, tally = sys.argv[1:9]
end = time.monotonic() + float(seconds)
changes, waited = [0], [0.0]
lock = threading.Lock()
def churner(n):
    c = http.client.HTTPConnection("127.0.0.1", int(port), timeout=60)
    i = 0
    while time.monotonic() < end:
        i += 1
        for action in ("add", "remove"):
            body = {"action": action, "org_code": org, "device_code": device, "session_token": token,
                    "target_device_code": "churn-%d-%d" % (n, i), "role": "read", "name": "churn"}
            start = time.monotonic()
            try:
                c.request("POST", "/functions/v1/members", json.dumps(body),
                          {"Content-Type": "application/json", "apikey": key, "Authorization": "Bearer " + key})
                reply = c.getresponse().read()
            except (OSError, http.client.HTTPException):
                c.close()
                c = http.client.HTTPConnection("127.0.0.1", int(port), timeout=60)
                continue
            if b'"success":true' in reply:
                with lock:
                    changes[0] += 1
                    waited[0] += time.monotonic() - start
threads = [threading.Thread(target=churner, args=(n,), daemon=True) for n in range(int(count))]
for t in threads:
    t.start()
for t in threads:
    t.join()
open(tally + ".part", "w").write("%d member changes (%.0f ms each on average)"
                                 % (changes[0], 1000 * waited[0] / max(1, changes[0])))
os.replace(tally + ".part", tally)
PY
}

# Holds `per_address` connections from each of `addresses` loopback addresses
# (127.0.0.<first> on) that each declare a 6 MiB body to "admin_ads" with the
# public key only and send 17 KiB of spaces a second, for `seconds`; a
# dropped connection comes back. Writes the connections opened to `tally`.
trickled_bodies() {
  exec python3 - "$@" <<'PY'
import os, resource, signal, socket, sys, time
port, key, first, addresses, per_address, seconds, tally = sys.argv[1:8]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))  # killed: the tally is still written
resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)
head = ("POST /functions/v1/admin_ads HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "apikey: %s\r\nAuthorization: Bearer %s\r\nContent-Length: %d\r\n\r\n" % (key, key, 6 * 1024 * 1024)).encode()
slots = ["127.0.0.%d" % (int(first) + a) for a in range(int(addresses)) for _ in range(int(per_address))]
socks = [None] * len(slots)
opened = 0
def open_one(address):
    global opened
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((address, 0))
        s.settimeout(5)
        s.connect(("127.0.0.1", int(port)))
        s.sendall(head)
        s.setblocking(False)
        opened += 1
        return s
    except OSError:
        return None
end = time.monotonic() + float(seconds)
piece = b" " * (17 * 1024 // 4)
sent = 0
try:
    while time.monotonic() < end:
        for i, address in enumerate(slots):
            if socks[i] is None:
                socks[i] = open_one(address)
                continue
            try:
                sent += socks[i].send(piece)
            except BlockingIOError:
                pass  # not read: the body waits
            except OSError:
                socks[i].close()
                socks[i] = None  # dropped: the attacker comes back
        time.sleep(0.25)
finally:
    open(tally + ".part", "w").write("%d trickling connections opened for %d, %d KiB sent"
                                     % (opened, len(slots), sent // 1024))
    os.replace(tally + ".part", tally)
PY
}

# For `seconds`: 6 connections from 127.0.0.50 upload, one after another, a
# PNG that decodes to 5000 x 5000 pixels, and one connection from each of 8
# addresses (127.0.0.60 on) posts 2 MiB bodies of "A" led by a credential
# that passes, each on a number of `numbers` (lines of "code token"). Writes
# the answers they got to `tally`.
pixel_uploads() {
  exec python3 - "$@" <<'PY'
import base64, json, os, signal, socket, struct, sys, threading, time, zlib
port, key, org, seconds, numbers, tally = sys.argv[1:7]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
pairs = [line.split() for line in open(numbers) if line.strip()]
side = 5000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
packer = zlib.compressobj(9)
row = b"\0" * (1 + side * 3)
idat = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
def lead(code, token):
    # The credential keys lead, the image follows, as the app sends them.
    return json.dumps({"action": "upload_image", "org_code": org, "device_code": "upload", "code": code,
                       "upload_token": token, "filename": code.split("-")[-1] + "_smart.png"})[:-1] + ',"image_base64":"'
def head(length):
    return ("POST /functions/v1/image_codes HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "apikey: %s\r\nAuthorization: Bearer %s\r\nContent-Length: %d\r\n\r\n" % (key, key, length)).encode()
answers = {}
lock = threading.Lock()
end = time.monotonic() + float(seconds)
def post(address, body, kind):
    message = "no answer"
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((address, 0))
        s.settimeout(30)
        s.connect(("127.0.0.1", int(port)))
        try:
            s.sendall(head(len(body)) + body)
        except OSError:
            pass  # refused before its end: the answer is read below
        reply = b""
        while b"}" not in reply:
            piece = s.recv(65536)
            if not piece:
                break
            reply += piece
        s.close()
        text = reply.decode("latin-1")
        message = "success" if '"success":true' in text else (text.split('"message":"')[1].split('"')[0]
                                                             if '"message":"' in text else "no answer")
    except OSError:
        message = "connection error"
    with lock:
        answers.setdefault(kind, {}).setdefault(message, 0)
        answers[kind][message] += 1
def uploader(code, token):
    body = (lead(code, token) + base64.b64encode(png).decode() + '"}').encode()
    while time.monotonic() < end:
        post("127.0.0.50", body, "5000 x 5000 uploads (%d KB)" % (len(png) // 1024))
def filler(address, code, token):
    start = lead(code, token).encode()
    body = start + b"A" * (2 * 1024 * 1024 - len(start) - 2) + b'"}'
    while time.monotonic() < end:
        post(address, body, "2 MiB of A")
threads = [threading.Thread(target=uploader, args=pairs[i]) for i in range(6)]
threads += [threading.Thread(target=filler, args=("127.0.0.%d" % (60 + i),) + tuple(pairs[6 + i])) for i in range(8)]
try:
    for t in threads:
        t.daemon = True
        t.start()
    while time.monotonic() < end:
        time.sleep(0.2)
finally:
    with lock:
        text = "; ".join("%s: %s" % (kind, ", ".join("%d %s" % (n, m) for m, n in sorted(counts.items())))
                         for kind, counts in sorted(answers.items()))
    open(tally + ".part", "w").write(text or "no answers")
    os.replace(tally + ".part", tally)
PY
}

# Writes a call body of "upload_image" with a PNG of noise whose base64 text
# is about 2 MiB, for the organisation's code.
upload_body() {
  python3 - "$@" <<'PY'
import base64, json, os, struct, sys, zlib
org, code, token_key, token, path = sys.argv[1:6]
side = 700
rows = b"".join(b"\0" + os.urandom(side * 3) for _ in range(side))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
# The credential keys lead, the image follows, as the app sends them.
body = {"action": "upload_image", "org_code": org, "device_code": "upload", "code": code}
if token_key:
    body[token_key] = token
body["filename"] = code.split("-")[-1] + "_smart.png"
body["image_base64"] = base64.b64encode(png).decode()
open(path, "w").write(json.dumps(body))
PY
}

# The new client's upload ($work/upload.json) sent beside its reads: the
# reads' wrk report goes to `out`, the upload's reply and time to
# $work/upload.reply and $work/upload.time.
newcomer_upload_beside_reads() {
  local port=$1 uploader
  curl -s -o "$work/upload.reply" -w '%{time_total}' --max-time 90 -X POST \
    "http://127.0.0.1:$port/functions/v1/image_codes" "${headers[@]}" --data-binary "@$work/upload.json" \
    >"$work/upload.time" &
  uploader=$!
  out=$(wrk -t2 -c8 -d10s --timeout 30s --latency "${headers[@]}" "http://127.0.0.1:$port$QUERY")
  wait "$uploader" 2>/dev/null || true
}

# What the server answered the new client's upload: its message, or "success".
upload_verdict() {
  sed -n 's/.*"message":"\([^"]*\)".*/\1/p; s/.*"success":true.*/success/p' "$work/upload.reply" | head -1
}

# A noise PNG whose base64 text is about 2 MiB, and an upload call body of
# it for an issued number (the credential keys lead, as the app sends them);
# shared by the fair-share scenarios' new client and attackers.
UPLOAD_PY=$(cat <<'PY'
import base64, http.client, json, os, struct, zlib
def noise_png(side=700):
    rows = b"".join(b"\0" + os.urandom(side * 3) for _ in range(side))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
def post(port, key, address, name, body, timeout=60):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(address, 0))
    try:
        c.request("POST", "/functions/v1/" + name, body if isinstance(body, bytes) else json.dumps(body),
                  {"Content-Type": "application/json", "apikey": key, "Authorization": "Bearer " + key})
        return json.loads(c.getresponse().read() or b"{}")
    finally:
        c.close()
def issue(port, key, address, org, device, token):
    # A number issued to the organisation, and its upload token.
    reply = post(port, key, address, "image_codes", {"action": "next_code", "org_code": org, "device_code": device,
                                                      "session_token": token})
    return reply.get("code", ""), reply.get("upload_token", "")
def keep_reading(port, key, me, end, reads, read_errors):
    # Reads the settings one after another on a kept-alive connection until
    # `end`: each read's time goes to `reads`, each failure to read_errors[0].
    c = None
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            if c is None:
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=30, source_address=(me, 0))
            c.request("GET", "/rest/v1/app_settings?key=eq.pro_section&select=value", headers={"apikey": key})
            ok = b"enabled" in c.getresponse().read()
        except (OSError, http.client.HTTPException):
            c, ok = None, False
        if ok:
            reads.append(time.monotonic() - start)
        else:
            read_errors[0] += 1
            time.sleep(0.05)
def upload_start(org, code, upload_token):
    return ('{"action":"upload_image","org_code":%s,"device_code":"upload","code":%s,"upload_token":%s,'
            '"filename":%s,"image_base64":"' % (json.dumps(org), json.dumps(code), json.dumps(upload_token),
                                                 json.dumps(code.split("-")[-1] + "_smart.png"))).encode()
def own_upload(port, key, me, org, device, token, png, rate):
    # Issues a number of its own, then uploads `png` for it at `rate` bytes a
    # second (0: at once); its answer: "success", the refusal's message, or
    # "reset (...)" (a refused or reset call for the number is the upload's
    # answer too).
    try:
        code, upload_token = issue(port, key, me, org, device, token)
        body = upload_start(org, code, upload_token) + base64.b64encode(png) + b'"}'
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=120, source_address=(me, 0))
        c.putrequest("POST", "/functions/v1/image_codes")
        for name, value in (("Content-Type", "application/json"), ("apikey", key), ("Authorization", "Bearer " + key),
                            ("Content-Length", str(len(body)))):
            c.putheader(name, value)
        c.endheaders()
        step = max(1, rate // 10) if rate else len(body)
        for at in range(0, len(body), step):
            c.send(body[at:at + step])
            if rate:
                time.sleep(0.1)
        answer = json.loads(c.getresponse().read() or b"{}")
        return "success" if answer.get("success") else answer.get("message", "?")
    except (OSError, http.client.HTTPException, ValueError) as e:
        return "reset (%s)" % type(e).__name__
PY
)

# The new client of the fair-share scenarios, from 127.0.0.200: reads the
# settings one after another on a kept-alive connection for `seconds`, and
# meanwhile signs in, joins its organisation's members channel (and sends a
# heartbeat a second on that socket, rejoining when it is closed) and sends
# `uploads` uploads of about 2 MiB, at `rate` bytes a second (0: at once).
# Writes what it saw to `tally`.
new_client() {
  realtime_py "$UPLOAD_PY
$(cat <<'PY'
(port, key, org, device, token, account, password, seconds, uploads, rate, tally) = sys.argv[1:12]
port, seconds, uploads, rate = int(port), float(seconds), int(uploads), int(rate)
me = "127.0.0.200"
end = time.monotonic() + seconds
reads, read_errors = [], [0]
def reader():
    keep_reading(port, key, me, end, reads, read_errors)
threading.Thread(target=reader, daemon=True).start()
time.sleep(1)
# Sign-ins, one every half second for the first few seconds: their answers
# and their times.
sign_ins, sign_in_ms = [], []
for _ in range(5):
    started = time.monotonic()
    try:
        signed = post(port, key, me, "account_auth", {"identifier": org, "device_code": device, "device_name": org,
                                                       "password": password, "admin_only": True})
    except (OSError, http.client.HTTPException, ValueError) as e:
        signed = {"message": "reset (%s)" % type(e).__name__}
    sign_in_ms.append((time.monotonic() - started) * 1000)
    sign_ins.append("served" if signed.get("session_token") else signed.get("message", "refused"))
    time.sleep(0.5)
sign_in = "%s, p99 %.0f ms" % ("/".join(sorted(set(sign_ins))), max(sign_in_ms))
join = {"org_code": org, "device_code": device, "session_token": token}
channel = {"config": {"postgres_changes": [{"event": "*", "schema": "public", "table": "members",
                                             "filter": "account_id=eq." + account}]}}
channel.update(join)
results = {"join": [], "closed": 0, "upload": []}
def joined_socket():
    s = ws_open(port, key, me)
    s.sendall(frame({"topic": "realtime:probe", "event": "phx_join", "ref": "j", "join_ref": "j", "payload": channel}))
    reply = [f for f in read_frames(s, 1, b'"phx_reply"') if b'"phx_reply"' in f][0]
    results["join"].append("ok" if b'"status":"ok"' in reply else json.loads(reply)["payload"]["response"].get("reason", "?"))
    return s
def beater():
    s, n = None, 0
    while time.monotonic() < end:
        try:
            if s is None:
                s = joined_socket()
            n += 1
            s.sendall(frame({"topic": "phoenix", "event": "heartbeat", "payload": {}, "ref": "h%d" % n}))
            read_frames(s, 1, b'"h%d"' % n)
        except (OSError, IndexError, ValueError):
            results["closed"] += 1
            s = None
        time.sleep(1)
threading.Thread(target=beater, daemon=True).start()
png = noise_png()
for _ in range(uploads):
    results["upload"].append(own_upload(port, key, me, org, device, token, png, rate))
while time.monotonic() < end:
    time.sleep(0.2)
reads.sort()
p99 = reads[min(len(reads) - 1, int(len(reads) * 0.99))] * 1000 if reads else float("nan")
write_tally(tally, "new client: reads p99 %.1f ms (%d reads, %d failed); sign-in %s; join %s; socket closed %d times; "
            "upload %s" % (p99, len(reads), read_errors[0], sign_in, "/".join(results["join"]) or "none",
                           results["closed"], "/".join(results["upload"]) or "none"))
PY
)" "$@"
}

# `per_address` idle kept-alive connections from each of `addresses`
# addresses (127.0.<block + n / 250>.<1 + n % 250>; block 1 unless given),
# one GET each, held for `seconds`; a dropped one comes back. Writes the
# connections opened, closed by the server and held to `tally`.
idle_connections() {
  realtime_py "$(cat <<'PY'
port, key, addresses, per_address, seconds, tally = sys.argv[1:7]
port, addresses, per_address = int(port), int(addresses), int(per_address)
block = int(sys.argv[7]) if len(sys.argv) > 7 else 1
get = ("GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: %s\r\n\r\n"
       % key).encode()
sel = selectors.DefaultSelector()
def open_one(address):
    # One connection at a time, so that the listener's backlog never
    # overflows (a dropped SYN waits seconds to be sent again).
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind((address, 0))
        s.settimeout(5)
        s.connect(("127.0.0.1", port))
        s.sendall(get)
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, address)
    except OSError:
        s.close()
opened, dropped = 0, 0
for a in range(addresses):
    for _ in range(per_address):
        open_one("127.0.%d.%d" % (block + a // 250, 1 + a % 250))
        opened += 1
end = time.monotonic() + float(seconds)
while time.monotonic() < end:
    for ready, events in sel.select(0.5):
        s, address = ready.fileobj, ready.data
        try:
            data = s.recv(65536)
        except OSError:
            data = b""
        if not data:
            sel.unregister(s); s.close(); dropped += 1
            if time.monotonic() < end:
                open_one(address); opened += 1
write_tally(tally, "%d idle connections opened, %d closed by the server, %d held at the end"
            % (opened, dropped, len(sel.get_map())))
PY
)" "$@"
}

# `per_address` realtime sockets from each of `addresses` addresses
# (127.0.2.<n>) joining the organisation's channel with a wrong device code
# as fast as answered, 64 joins a socket and then a new socket, for
# `seconds`. Writes the joins answered to `tally`.
wrong_joins() {
  realtime_py "$(cat <<'PY'
port, key, org, account, addresses, per_address, seconds, tally = sys.argv[1:9]
end = time.monotonic() + float(seconds)
answered, lock = [0], threading.Lock()
def joiner(address):
    while time.monotonic() < end:
        try:
            s = ws_open(int(port), key, address)
            for n in range(64):
                if time.monotonic() >= end:
                    break
                s.sendall(frame({"topic": "realtime:w%d" % n, "event": "phx_join", "ref": str(n), "join_ref": str(n),
                                 "payload": {"config": {"postgres_changes": [{"event": "*", "schema": "public",
                                             "table": "members", "filter": "account_id=eq." + account}]},
                                             "org_code": org, "device_code": "wrong-device"}}))
                read_frames(s, 1, b'"phx_reply"')
                with lock:
                    answered[0] += 1
            s.close()
        except OSError:
            time.sleep(0.05)
threads = [threading.Thread(target=joiner, args=("127.0.2.%d" % (a + 1),), daemon=True)
           for a in range(int(addresses)) for _ in range(int(per_address))]
for t in threads:
    t.start()
for t in threads:
    t.join()
write_tally(tally, "%d wrong-credential joins answered" % answered[0])
PY
)" "$@"
}

# `per_address` realtime sockets from each of `addresses` addresses
# (127.0.3.<n>), each sending `beats` heartbeats a second (within its own and
# its address's rates) and reading the answers, for `seconds`; a closed socket
# comes back. Writes the heartbeats sent and the sockets closed to `tally`.
steady_heartbeats() {
  realtime_py "$(cat <<'PY'
port, key, addresses, per_address, beats, seconds, tally = sys.argv[1:8]
port, beats = int(port), int(beats)
burst = b"".join(frame({"topic": "phoenix", "event": "heartbeat", "payload": {}, "ref": "%d" % n}) for n in range(beats))
slots = ["127.0.3.%d" % (a + 1) for a in range(int(addresses)) for _ in range(int(per_address))]
socks = [None] * len(slots)
sent, closed = 0, 0
end = time.monotonic() + float(seconds)
while time.monotonic() < end:
    second = time.monotonic()
    for i, address in enumerate(slots):
        try:
            if socks[i] is None:
                socks[i] = ws_open(port, key, address)
                socks[i].setblocking(False)
            socks[i].sendall(burst)
            sent += beats
            try:
                while socks[i].recv(1 << 20):
                    pass
                closed += 1; socks[i].close(); socks[i] = None  # the server closed it
            except BlockingIOError:
                pass
        except OSError:
            if socks[i] is not None:
                closed += 1; socks[i].close(); socks[i] = None
    time.sleep(max(0.0, 1.0 - (time.monotonic() - second)))
write_tally(tally, "%d heartbeats sent, %d attacker sockets closed" % (sent, closed))
PY
)" "$@"
}

# One upload from each of `addresses` addresses (127.0.4.<n>) on a number
# issued to an organisation of its own (made here), its lead passing and its
# picture starting as a PNG's does, declared `length` bytes long and trickled
# at `rate` bytes a second (24 KiB unless given), for `seconds`; one ended, or
# all but sent, starts again on the same number. Writes the uploads started and ended by the server to `tally`.
aimed_uploads() {
  realtime_py "$UPLOAD_PY
$(cat <<'PY'
port, key, addresses, length, seconds, tally = sys.argv[1:7]
port, length = int(port), int(length)
rate = int(sys.argv[7]) if len(sys.argv) > 7 else 24 * 1024  # bytes a second
slots = ["127.0.4.%d" % (a + 1) for a in range(int(addresses))]
orgs = []
for n, address in enumerate(slots):
    made = post(port, key, address, "account_auth", {"action": "create_org", "identifier": "Aimed %d" % n,
                                                       "device_code": "aimed-%d" % n, "device_name": "aimed",
                                                       "password": "aimed-pass"})
    orgs.append((made.get("org_code", ""), "aimed-%d" % n, made.get("session_token", "")))
socks = [None] * len(slots)
left = [0] * len(slots)
last = [0.0] * len(slots)
started, ended = 0, 0
numbers = {}
# The picture starts as a PNG's does (a body that cannot be one is refused
# at its first bytes); base64 text follows.
picture_head = base64.b64encode(noise_png(64))[:4000]
def start(i):
    org, device, token = orgs[i]
    # One number an address, uploaded to again and again (an organisation
    # holds at most 20 unsaved numbers).
    if i not in numbers:
        numbers[i] = issue(port, key, slots[i], org, device, token)
    code, upload_token = numbers[i]
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((slots[i], 0))
    s.connect(("127.0.0.1", port))
    s.sendall(("POST /functions/v1/image_codes HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               "apikey: %s\r\nAuthorization: Bearer %s\r\nContent-Length: %d\r\n\r\n" % (key, key, length)).encode()
              + upload_start(org, code, upload_token) + picture_head)
    s.setblocking(False)
    return s
end = time.monotonic() + float(seconds)
while time.monotonic() < end:
    for i, address in enumerate(slots):
        try:
            # What the rate owes this socket since its last send.
            now = time.monotonic()
            piece = b"A" * min(4 * rate, int(rate * (now - last[i])))
            if socks[i] is None or left[i] <= len(piece):
                if socks[i] is not None:
                    socks[i].close()
                socks[i] = start(i)
                left[i] = length - 300 - len(picture_head)
                last[i] = time.monotonic()
                started += 1
                continue
            try:
                if socks[i].recv(4096) is not None:
                    ended += 1; socks[i].close(); socks[i] = None  # answered (ended) or closed
                    continue
            except BlockingIOError:
                pass
            sent = socks[i].send(piece) if piece else 0
            left[i] -= sent
            last[i] += sent / rate
        except BlockingIOError:
            last[i] = time.monotonic()  # not read: the body waits, and owes nothing meanwhile
        except OSError:
            if socks[i] is not None:
                socks[i].close()
            socks[i] = None; ended += 1
    time.sleep(0.25)
write_tally(tally, "%d aimed uploads started, %d ended by the server" % (started, ended))
PY
)" "$@"
}

# For `seconds`: `connections` connections from 127.0.0.50, all of one
# organisation's owner, upload one after another, on 20 numbers of its own,
# a PNG that declares 4,096 x 4,096 pixels of 16-bit grey with alpha: the
# largest picture within the bounds (64 MiB decoded). Writes the answers
# they got to `tally`.
deep_pictures() {
  realtime_py "$UPLOAD_PY
$(cat <<'PY'
port, key, org, device, token, connections, seconds, tally = sys.argv[1:9]
port, connections = int(port), int(connections)
me = "127.0.0.50"
side = 4096
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
packer = zlib.compressobj(9)
row = b"\0" + bytes(range(256)) * (side * 4 // 256)
idat = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 16, 4, 0, 0, 0))
       + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
numbers = [issue(port, key, me, org, device, token) for _ in range(20)]
numbers = [n for n in numbers if n[0]]
bodies = [upload_start(org, code, upload_token) + base64.b64encode(png) + b'"}' for code, upload_token in numbers]
answers, lock = {}, threading.Lock()
end = time.monotonic() + float(seconds)
def uploader(n):
    while time.monotonic() < end and bodies:
        try:
            reply = post(port, key, me, "image_codes", bodies[n % len(bodies)], timeout=60)
            message = "success" if reply.get("success") else reply.get("message", "?")
        except (OSError, http.client.HTTPException, ValueError):
            message = "connection error"
            time.sleep(0.05)
        with lock:
            answers[message] = answers.get(message, 0) + 1
threads = [threading.Thread(target=uploader, args=(n,), daemon=True) for n in range(connections)]
for t in threads:
    t.start()
for t in threads:
    t.join()
write_tally(tally, "%d KB pictures of 4,096 x 4,096 16-bit grey with alpha from %d connections: %s"
            % (len(png) // 1024, connections, ", ".join("%d %s" % (n, m) for m, n in sorted(answers.items()))
               or "no answers"))
PY
)" "$@"
}

# One realtime socket from each of `addresses` addresses (127.0.<5 + n / 250>.
# <1 + n % 250>), each sending one join with a wrong credential right after
# every second boundary, all together, for `seconds`; a closed socket comes
# back. Writes the joins answered "server_busy" and the others to `tally`.
synced_wrong_joins() {
  realtime_py "$(cat <<'PY'
port, key, org, account, addresses, seconds, tally = sys.argv[1:8]
port, addresses = int(port), int(addresses)
slots = ["127.0.%d.%d" % (5 + n // 250, 1 + n % 250) for n in range(addresses)]
socks = [None] * addresses
join = frame({"topic": "realtime:w", "event": "phx_join", "ref": "1", "join_ref": "1",
              "payload": {"config": {"postgres_changes": [{"event": "*", "schema": "public", "table": "members",
                                                           "filter": "account_id=eq." + account}]},
                          "org_code": org, "device_code": "wrong-device"}})
busy, other, failed = 0, 0, 0
end = time.monotonic() + float(seconds)
while time.monotonic() < end:
    time.sleep(1.0 - time.time() % 1.0 + 0.002)
    for i, address in enumerate(slots):
        try:
            if socks[i] is None:
                socks[i] = ws_open(port, key, address)
                socks[i].setblocking(False)
            socks[i].sendall(join)
        except OSError:
            failed += 1
            if socks[i] is not None:
                socks[i].close()
            socks[i] = None
    time.sleep(0.4)
    for i in range(addresses):
        if socks[i] is None:
            continue
        try:
            data = socks[i].recv(1 << 16)
            if not data:
                raise OSError("closed")
            busy += data.count(b"server_busy")
            other += data.count(b"phx_reply") - data.count(b"server_busy")
        except BlockingIOError:
            pass
        except OSError:
            socks[i].close(); socks[i] = None
write_tally(tally, "%d wrong joins answered server_busy, %d answered otherwise, %d sends failed"
            % (busy, other, failed))
PY
)" "$@"
}

# The new client of the fair-work scenarios, from 127.0.0.200, for
# `seconds`: reads the settings one after another on a kept-alive
# connection, signs in one after another (a fifth of a second apart) and
# sends `uploads` uploads of about 2 MiB at `rate` bytes a second (0: at
# once). Writes what it saw to `tally`, and its reads' and sign-ins' 99th
# percentiles (ms) to `tally`.num.
probe_client() {
  realtime_py "$UPLOAD_PY
$(cat <<'PY'
(port, key, org, device, token, password, seconds, uploads, rate, tally) = sys.argv[1:11]
port, seconds, uploads, rate = int(port), float(seconds), int(uploads), int(rate)
me = "127.0.0.200"
end = time.monotonic() + seconds
reads, read_errors, signs, sign_refused = [], [0], [], {}
def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))] * 1000 if values else float("nan")
def reader():
    keep_reading(port, key, me, end, reads, read_errors)
def signer():
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            reply = post(port, key, me, "account_auth", {"identifier": org, "device_code": device, "device_name": org,
                                                         "password": password, "admin_only": True}, timeout=30)
            why = None if reply.get("session_token") else reply.get("message", "refused")
        except (OSError, http.client.HTTPException, ValueError) as e:
            why = type(e).__name__
        if why is None:
            signs.append(time.monotonic() - start)
        else:
            sign_refused[why] = sign_refused.get(why, 0) + 1
        time.sleep(0.2)
workers = [threading.Thread(target=reader, daemon=True), threading.Thread(target=signer, daemon=True)]
for t in workers:
    t.start()
results, times = [], []
png = noise_png() if uploads else b""
for _ in range(uploads):
    start = time.monotonic()
    results.append(own_upload(port, key, me, org, device, token, png, rate))
    times.append(time.monotonic() - start)
for t in workers:
    t.join()
uploaded = ""
if uploads:
    uploaded = "; uploads %s, slowest %.1f s" % ("/".join(results), max(times))
write_tally(tally + ".num", "%.1f %.1f" % (percentile(reads, 0.99), percentile(signs, 0.99)))
write_tally(tally, "reads p99 %.1f ms (%d, %d failed); sign-in p50 %.0f ms, p99 %.0f ms (%d%s)%s"
            % (percentile(reads, 0.99), len(reads), read_errors[0], percentile(signs, 0.5), percentile(signs, 0.99),
               len(signs), "".join(", %d %s" % (n, m) for m, n in sorted(sign_refused.items())), uploaded))
PY
)" "$@"
}

# Starts the server processes' peak resident memory again from what they hold
# now (Linux: clear_refs 5), so that a scenario's peak is its own.
reset_peak_memory() {
  local p
  for p in "$1" $(pgrep -P "$1" || true); do
    echo 5 >"/proc/$p/clear_refs" 2>/dev/null || true
  done
}

# The peak resident memory of the server's processes: the largest, and how many.
server_memory() {
  local pids peak
  pids="$1 $(pgrep -P "$1" | tr '\n' ' ' || true)"
  peak=$(for p in $pids; do awk '/VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null; done | sort -n | tail -1)
  echo "peak memory $((peak / 1024)) MB (largest of $(wc -w <<<"$pids") processes)"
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
  "$BIN" --db "$db" --media "$work/media" --set-setting welcome_gift '{"qr":100000,"scans":100000000}' >/dev/null
  local group=()
  [ "$workers" -gt 1 ] && group=(--workers "$workers")
  [ "$threads" -gt 1 ] && group+=(--threads "$threads")
  LUMORA_BENCH_CAPS="$CAPS" "$BIN" --port 0 --anon-key "$KEY" --db "$db" --media "$work/media" --rate-limits off \
    --serving-share "$SERVING_SHARE" "${group[@]}" 2>"$log" &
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
      settings_under_heartbeats)
        reset_peak_memory "$pid"
        # The settings read waits no longer than wrk's timeout: a silent
        # server shows in the percentiles.
        heartbeat_flood "$port" 64 "$KEY" 127.0.0.2 15 "$work/beats.tally" &
        local flood=$!
        sleep 3
        local url="http://127.0.0.1:$port$QUERY"
        out=$(wrk -t2 -c8 -d10s --timeout 30s --latency "${headers[@]}" "$url")
        wait "$flood" 2>/dev/null || true
        printf '%-11s %-10s heartbeats: %s; %s, load %s\n' "$label" "$scenario" \
          "$(cat "$work/beats.tally" 2>/dev/null || echo "no tally")" "$(server_memory "$pid")" \
          "$(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
      settings_under_fanout)
        reset_peak_memory "$pid"
        local org token id fan churn
        new_org "Fan Org" fan-owner || continue
        rm -f "$work/fan.tally"
        fanout_sockets "$port" "$KEY" 10 16 64 16 "$org" fan-owner "$token" "$id" 150 "$work/fan.tally" &
        fan=$!
        # Every socket has joined its channels (at most two minutes).
        for _ in $(seq 1 1200); do
          [ -s "$work/fan.tally" ] && break
          kill -0 "$fan" 2>/dev/null || break
          sleep 0.1
        done
        member_churn "$port" "$KEY" "$org" fan-owner "$token" 6 15 "$work/churn.tally" &
        churn=$!
        sleep 3
        local url="http://127.0.0.1:$port$QUERY"
        out=$(wrk -t2 -c8 -d10s --timeout 30s --latency "${headers[@]}" "$url")
        wait "$churn" 2>/dev/null || true
        kill "$fan" 2>/dev/null || true
        wait "$fan" 2>/dev/null || true
        printf '%-11s %-10s fan-out: %s, %s; %s, load %s\n' "$label" "$scenario" \
          "$(cat "$work/fan.tally" 2>/dev/null || echo "no sockets held")" \
          "$(cat "$work/churn.tally" 2>/dev/null || echo "no churn tally")" "$(server_memory "$pid")" \
          "$(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
      settings_under_trickled_bodies)
        reset_peak_memory "$pid"
        local org token id next code token_key="" upload_token="" trickle
        new_org "Upload Org" upload-owner || continue
        next=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$org\",\"device_code\":\"upload-owner\",\"session_token\":\"$token\"}") || true
        code=$(field code <<<"$next")
        if [ -z "$code" ]; then
          echo "$label $scenario: next_code failed: $next" >&2
          continue
        fi
        # The upload carries the number's upload token when the server hands one out.
        upload_token=$(field upload_token <<<"$next")
        [ -n "$upload_token" ] && token_key=upload_token
        upload_body "$org" "$code" "$token_key" "$upload_token" "$work/upload.json"
        trickled_bodies "$port" "$KEY" 40 10 2 120 "$work/trickle.tally" &
        trickle=$!
        sleep 3
        newcomer_upload_beside_reads "$port"
        kill "$trickle" 2>/dev/null || true
        wait "$trickle" 2>/dev/null || true
        printf '%-11s %-10s %s; 2 MiB upload (%s KiB): "%s" after %s s; %s, load %s\n' "$label" "$scenario" \
          "$(cat "$work/trickle.tally" 2>/dev/null || echo "no tally")" "$(($(stat -c %s "$work/upload.json") / 1024))" \
          "$(upload_verdict)" \
          "$(cat "$work/upload.time")" "$(server_memory "$pid")" "$(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
      settings_under_large_pixels)
        reset_peak_memory "$pid"
        local created org token id next code upload_token victim vtoken pixels i
        new_org "Pixel Org" pixel-owner || continue
        : >"$work/pixel.numbers"
        for i in $(seq 1 14); do
          next=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$org\",\"device_code\":\"pixel-owner\",\"session_token\":\"$token\"}") || true
          code=$(field code <<<"$next")
          upload_token=$(field upload_token <<<"$next")
          [ -n "$code" ] && [ -n "$upload_token" ] && echo "$code $upload_token" >>"$work/pixel.numbers"
        done
        if [ "$(wc -l <"$work/pixel.numbers")" -ne 14 ]; then
          echo "$label $scenario: next_code failed: $next" >&2
          continue
        fi
        # The new client: an organisation of its own, and its upload.
        created=$(call account_auth '{"action":"create_org","identifier":"Pixel Victim","device_code":"victim-owner","device_name":"bench","password":"bench-pass"}') || true
        victim=$(field org_code <<<"$created")
        vtoken=$(field session_token <<<"$created")
        next=$(call image_codes "{\"action\":\"next_code\",\"org_code\":\"$victim\",\"device_code\":\"victim-owner\",\"session_token\":\"$vtoken\"}") || true
        code=$(field code <<<"$next")
        upload_token=$(field upload_token <<<"$next")
        if [ -z "$code" ]; then
          echo "$label $scenario: next_code failed: $next" >&2
          continue
        fi
        upload_body "$victim" "$code" upload_token "$upload_token" "$work/upload.json"
        rm -f "$work/pixel.tally"
        pixel_uploads "$port" "$KEY" "$org" 16 "$work/pixel.numbers" "$work/pixel.tally" &
        pixels=$!
        sleep 3
        newcomer_upload_beside_reads "$port"
        wait "$pixels" 2>/dev/null || true
        printf '%-11s %-10s %s; 2 MiB upload: "%s" after %s s; %s, load %s\n' "$label" "$scenario" \
          "$(cat "$work/pixel.tally" 2>/dev/null || echo "no tally")" \
          "$(upload_verdict)" \
          "$(cat "$work/upload.time")" "$(server_memory "$pid")" "$(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
      fair_quiet|fair_connections|fair_checks|fair_heartbeats|fair_uploads|join_flood|outnumbered_checks|outnumbered_connections)
        local org token id attack uploads=1 rate=0 probe_seconds=15 lead=6
        new_org "Fair $scenario" fair-owner || continue
        rm -f "$work/attack.tally" "$work/new.tally"
        case "$scenario" in
          fair_quiet) (sleep 26; realtime_py 'write_tally(sys.argv[1], "none")' "$work/attack.tally") & ;;
          fair_connections) idle_connections "$port" "$KEY" 34 250 26 "$work/attack.tally" & ;;
          join_flood) wrong_joins "$port" "$KEY" "$org" "$id" 64 4 26 "$work/attack.tally" & ;;
          outnumbered_checks)
            synced_wrong_joins "$port" "$KEY" "$org" "$id" "$OUTNUMBER" 30 "$work/attack.tally" &
            lead=$((8 + OUTNUMBER / 100))
            ;;
          outnumbered_connections)
            idle_connections "$port" "$KEY" "$OUTNUMBER" 1 30 "$work/attack.tally" 5 &
            lead=$((6 + OUTNUMBER / 200))
            ;;
          fair_checks) wrong_joins "$port" "$KEY" "$org" "$id" 16 4 26 "$work/attack.tally" & ;;
          fair_heartbeats) steady_heartbeats "$port" "$KEY" 100 4 120 26 "$work/attack.tally" & ;;
          fair_uploads)
            # Slightly smaller than the new client's uploads (about 2 MiB),
            # 60 addresses for each serving thread's body budget (240 on 2 x 2).
            local aimers=$((60 * workers * threads))
            [ "$aimers" -gt 250 ] && aimers=250
            aimed_uploads "$port" "$KEY" "$aimers" 1900000 $((50 + aimers / 20)) "$work/attack.tally" &
            uploads=2 rate=200000 probe_seconds=30 lead=$((14 + aimers / 20))
            ;;
        esac
        attack=$!
        local busy_before
        busy_before=$(grep -c "outcome=server_busy\|outcome=connection_shed\|outcome=backlog_shed" "$log" || true)
        sleep "$lead"
        # In a subshell of its own: it ends in the Python that replaces it.
        (new_client "$port" "$KEY" "$org" fair-owner "$token" "$id" bench-pass "$probe_seconds" "$uploads" "$rate" \
          "$work/new.tally") || true
        # The attack ends by itself after the new client; what the server
        # keeps a few seconds after it has gone is its memory given back.
        wait "$attack" 2>/dev/null || true
        sleep 3
        printf '%-11s %-16s %s; attack: %s; the server logged %s "server_busy" or shed; %s, %s MB resident after the attack, load %s\n' \
          "$label" "$scenario" "$(cat "$work/new.tally" 2>/dev/null || echo "no tally")" \
          "$(cat "$work/attack.tally" 2>/dev/null || echo "no tally")" \
          "$(($(grep -c "outcome=server_busy\|outcome=connection_shed\|outcome=backlog_shed" "$log" || true) - busy_before))" \
          "$(server_memory "$pid")" \
          "$(for p in $pid $(pgrep -P "$pid" || true); do awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$p/status" 2>/dev/null; done | sort -n | tail -1)" \
          "$(cut -d' ' -f1-3 /proc/loadavg)"
        continue
        ;;
      fair_pictures|fair_good_rate_uploads)
        local org token id owner owner_token attack lead probe_seconds uploads rate
        new_org "Deep $scenario" "deep-$scenario" || continue
        owner=$org owner_token=$token
        new_org "Work $scenario" work-owner || continue
        rm -f "$work/attack.tally" "$work/quiet.tally" "$work/new.tally"
        # The new client's figures with nothing else running first.
        (probe_client "$port" "$KEY" "$org" work-owner "$token" bench-pass 8 0 0 "$work/quiet.tally") || true
        case "$scenario" in
          fair_pictures)
            deep_pictures "$port" "$KEY" "$owner" "deep-$scenario" "$owner_token" 24 40 "$work/attack.tally" &
            lead=6 probe_seconds=25 uploads=2 rate=0
            ;;
          fair_good_rate_uploads)
            # 60 addresses for each serving thread's body budget, each
            # keeping a 1.9 MB upload going at 76 KB/s (above a good rate).
            local aimers=$((60 * workers * threads))
            [ "$aimers" -gt 250 ] && aimers=250
            aimed_uploads "$port" "$KEY" "$aimers" 1900000 $((55 + aimers / 20)) "$work/attack.tally" 76000 &
            lead=$((14 + aimers / 20)) probe_seconds=35 uploads=2 rate=200000
            ;;
        esac
        attack=$!
        sleep "$lead"
        (probe_client "$port" "$KEY" "$org" work-owner "$token" bench-pass "$probe_seconds" "$uploads" "$rate" \
          "$work/new.tally") || true
        wait "$attack" 2>/dev/null || true
        printf '%-11s %-22s new client: %s; %s; attack: %s; %s, load %s\n' "$label" "$scenario" \
          "$(cat "$work/new.tally" 2>/dev/null || echo "no tally")" \
          "$(awk 'NR == FNR { qr = $1; qs = $2; next } { printf "reads p99 %s ms (quiet %s ms), sign-in p99 %s ms = %.1f x quiet (%s ms)", $1, qr, $2, ($2 + 0) / (qs > 0 ? qs : 1), qs }' \
              "$work/quiet.tally.num" "$work/new.tally.num" 2>/dev/null || echo "no figures")" \
          "$(cat "$work/attack.tally" 2>/dev/null || echo "no tally")" "$(server_memory "$pid")" \
          "$(cut -d' ' -f1-3 /proc/loadavg)"
        continue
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
