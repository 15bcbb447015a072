#!/usr/bin/env bash
# The loopback test server prints its address with its token first, refuses
# with 403 every request without the token or with a foreign Host header
# and runs nothing for it, answers the bridge's calls, and ends cleanly on
# SIGTERM.
set -euo pipefail
harness="$1"
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
fail() { echo "FAIL: $*"; exit 1; }

code=0
"$harness" --serve --port abc >/dev/null 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "--port abc: exit code $code, expected the usage's 2"

mkfifo "$scratch/out"
"$harness" --serve >"$scratch/out" 2>"$scratch/err" </dev/null &
pid=$!
exec 3<"$scratch/out"
read -r -t 10 first <&3 || fail "no address line: $(cat "$scratch/err")"
[[ "$first" =~ ^http://127\.0\.0\.1:([0-9]+)/\?jeton=([0-9a-f]{32})$ ]] || fail "first line: $first"
port="${BASH_REMATCH[1]}"
token="${BASH_REMATCH[2]}"
base="http://127.0.0.1:$port"

mkdir "$scratch/coffre"
open_body="{\"cmd\":\"vault_open\",\"args\":{\"root\":\"$scratch/coffre\"}}"

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
expect_status() {
  local want="$1" what="$2"
  shift 2
  local got
  got=$(status "$@")
  [ "$got" = "$want" ] || fail "$what: status $got, expected $want"
}

# Refused, and nothing ran.
expect_status 403 "page without token" "$base/"
expect_status 403 "call without token" -X POST -d "$open_body" "$base/ipc"
# Another token: the last character changed (a token ending in "0" gets a "1").
if [ "${token: -1}" = 0 ]; then other="${token%?}1"; else other="${token%?}0"; fi
expect_status 403 "call with another token" -X POST -H "X-Verolune-Jeton: $other" -d "$open_body" "$base/ipc"
expect_status 403 "call with the token in a foreign Host" -X POST -H "X-Verolune-Jeton: $token" \
  -H "Host: verolune.example:$port" -d "$open_body" "$base/ipc"
expect_status 403 "call with the token for another port" -X POST -H "X-Verolune-Jeton: $token" \
  -H "Host: 127.0.0.1:$((port + 1))" -d "$open_body" "$base/ipc"
expect_status 403 "page of another local port using the cookie" -X POST -H "Sec-Fetch-Site: same-site" \
  -H "Cookie: verolune_jeton_$port=$token" -d "$open_body" "$base/ipc"
expect_status 403 "test hook without token" -X POST -d '"/etc"' "$base/__test/dossier"
expect_status 403 "delay hook without token" -X POST -d '{"commande":"vault_open","ms":1}' "$base/__test/retard"
expect_status 403 "local file without token" "$base/__asset/%2Fetc%2Fhostname"
[ ! -e "$scratch/coffre/verolune.db" ] || fail "a refused call opened the vault"
[ -z "$(ls -A "$scratch/coffre")" ] || fail "a refused call wrote into the vault folder"

# The first load keeps the token in a cookie and drops it from the address.
headers=$(curl -s -D - -o /dev/null "$base/?jeton=$token&fenetre=route")
grep -q '^HTTP/1.1 303' <<<"$headers" || fail "first load: $headers"
grep -qi "^Location: /?fenetre=route" <<<"$headers" || fail "redirect: $headers"
grep -qi "^Set-Cookie: verolune_jeton_$port=$token; Path=/; HttpOnly; SameSite=Strict" <<<"$headers" || fail "cookie: $headers"
page=$(curl -s -H "Cookie: verolune_jeton_$port=$token" -H "Sec-Fetch-Site: none" "$base/")
grep -q '<script src="/__verolune/pont.js"></script>' <<<"$page" || fail "page without the bridge: $page"
# Answers go out as they are, even to a client that accepts compression: the
# library would otherwise brotli-encode every script and reply, for seconds.
headers=$(curl -s -D - -o /dev/null -H "Cookie: verolune_jeton_$port=$token" -H "Sec-Fetch-Site: none" \
  -H "Accept-Encoding: gzip, deflate, br" "$base/__verolune/pont.js")
grep -q '^HTTP/1.1 200' <<<"$headers" || fail "bridge script: $headers"
! grep -qi '^Content-Encoding' <<<"$headers" || fail "bridge script re-encoded: $headers"

# With the token: the same call runs.
call() { curl -s -X POST -H "X-Verolune-Jeton: $token" -d "$1" "$base/ipc"; }
opened=$(call "$open_body")
grep -q '"created":true' <<<"$opened" || fail "vault_open: $opened"
[ -f "$scratch/coffre/verolune.db" ] || fail "no database after vault_open"
[ "$(call '{"cmd":"vault_Open"}')" = '{"err":"Command vault_Open not found"}' ] || fail "unknown command"
[ "$(call 'pas du json')" = '{"err":"message du pont illisible"}' ] || fail "unreadable call"
[ "$(call '{"cmd":"db_query","args":{"sql":"SELECT 1 AS un","params":[]}}')" = '{"ok":[{"un":1}]}' ] || fail "db_query"
[ "$(curl -s -X POST -H "X-Verolune-Jeton: $token" -H "Accept-Encoding: br" \
  -d '{"cmd":"db_query","args":{"sql":"SELECT 1 AS un","params":[]}}' "$base/ipc")" = '{"ok":[{"un":1}]}' ] ||
  fail "db_query to a client that accepts compression"

# A command held back by the test hook answers only once its time is up or
# its delay is ended, and later calls are not held. The bounds are seconds
# apart: a loaded machine slows every call, never by that much.
hook() { curl -s -o /dev/null -w '%{http_code}' -X POST -H "X-Verolune-Jeton: $token" -d "$1" "$base/__test/retard"; }
timed() { local t0; t0=$(date +%s%N); call "$1" >/dev/null; echo $((($(date +%s%N) - t0) / 1000000)); }
[ "$(hook '{"commande":"vault_current","ms":-1}')" = 400 ] || fail "negative delay accepted"
[ "$(hook '{"commande":"vault_current"}')" = 400 ] || fail "delay without ms accepted"
[ "$(hook '{"commande":"vault_current","ms":1000}')" = 200 ] || fail "delay refused"
took=$(timed '{"cmd":"vault_current"}')
[ "$took" -ge 1000 ] || fail "held-back call answered after $took ms"

[ "$(hook '{"commande":"vault_current","ms":60000}')" = 200 ] || fail "delay refused"
call '{"cmd":"vault_current"}' >"$scratch/retenu" &
held=$!
sleep 1
kill -0 "$held" 2>/dev/null || fail "held-back call answered before its delay ended: $(cat "$scratch/retenu")"
t0=$(date +%s%N)
[ "$(hook '{"commande":"vault_current","ms":0}')" = 200 ] || fail "delay not ended"
wait "$held"
took=$((($(date +%s%N) - t0) / 1000000))
[ "$took" -lt 30000 ] || fail "held-back call went on only $took ms after its delay ended"
[ "$(cat "$scratch/retenu")" = "{\"ok\":\"$scratch/coffre\"}" ] || fail "held-back call: $(cat "$scratch/retenu")"
took=$(timed '{"cmd":"vault_current"}')
[ "$took" -lt 30000 ] || fail "call still held back after the delay ended: $took ms"

# A request naming a foreign origin is refused whatever else it says.
expect_status 403 "token from a foreign origin" -X POST -H "X-Verolune-Jeton: $token" -H "Origin: http://evil.example" \
  -H "Sec-Fetch-Site: same-origin" -d '{"cmd":"vault_current"}' "$base/ipc"
expect_status 403 "token from another local port" -X POST -H "X-Verolune-Jeton: $token" \
  -H "Origin: http://127.0.0.1:$((port + 1))" -d '{"cmd":"vault_current"}' "$base/ipc"
expect_status 200 "token from the server's own origin" -X POST -H "X-Verolune-Jeton: $token" \
  -H "Origin: http://127.0.0.1:$port" -d '{"cmd":"vault_current"}' "$base/ipc"

# Too deep a call is answered, and the server goes on.
deep=$(printf '[%.0s' $(seq 1 60000))
printf '{"cmd":"db_query","args":{"sql":"SELECT ?","params":[%s]}}' "$deep" > "$scratch/profond.json"
answer=$(curl -s -X POST -H "X-Verolune-Jeton: $token" -H "Content-Type: application/json" \
  --data-binary @"$scratch/profond.json" "$base/ipc")
[ "$answer" = '{"err":"requête illisible : imbrication au-delà de 512 niveaux"}' ] || fail "deep call: $answer"

# Open event streams and idle sockets leave threads for the pages' calls.
streams=()
for i in $(seq 1 70); do
  curl -s -N -H "X-Verolune-Jeton: $token" "$base/__verolune/evenements?etiquette=fenetre-$i" >/dev/null &
  streams+=($!)
done
idle=()
for i in $(seq 1 100); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  idle+=("$fd")
done
sleep 0.5
answer=$(curl -s -m 20 -X POST -H "X-Verolune-Jeton: $token" -d '{"cmd":"vault_current"}' "$base/ipc")
[ "$answer" = "{\"ok\":\"$scratch/coffre\"}" ] || fail "call among streams and idle sockets: $answer"
for fd in "${idle[@]}"; do exec {fd}>&-; done
kill "${streams[@]}" 2>/dev/null || true
wait "${streams[@]}" 2>/dev/null || true

# A call still held back does not keep the server from ending.
[ "$(hook '{"commande":"vault_current","ms":60000}')" = 200 ] || fail "delay refused"
call '{"cmd":"vault_current"}' >/dev/null &
sleep 1
t0=$(date +%s%N)
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
pid=
took=$((($(date +%s%N) - t0) / 1000000))
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM: $(cat "$scratch/err")"
[ "$took" -lt 30000 ] || fail "a held-back call kept the server $took ms after SIGTERM"
echo "harness serve: ok"
