#!/usr/bin/env bash
# The stdio harness answers by line, names unknown commands, reports
# unreadable lines and goes on, and exits 0 at the end of its input.
set -euo pipefail
harness="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"

out=$(printf '%s\n' \
  '{"id":1,"cmd":"vault_Open","args":{}}' \
  '{"id":2,"cmd":"db_exec","args":{"sql":"SELECT 1"}}' \
  'pas du json' \
  '[1,2]' \
  '{"id":"x","cmd":"icloud_progression"}' \
  | "$harness" --stdio)

expect() {
  grep -qxF "$1" <<<"$out" || { echo "missing line: $1"; echo "got:"; echo "$out"; exit 1; }
}
expect '{"id":1,"err":"Command vault_Open not found"}'
expect '{"id":2,"err":"invalid args `params` for command `db_exec`: command db_exec missing required key params"}'
expect '{"id":null,"err":"requête illisible : la requête n'"'"'est pas un objet JSON"}'
expect '{"id":"x","ok":{"envoi":{"fait":0,"total":0},"reception":{"fait":0,"total":0},"mesure":false}}'
[ "$(grep -c 'requête illisible' <<<"$out")" -eq 2 ] || { echo "expected two unreadable lines"; echo "$out"; exit 1; }
echo "harness stdio: ok"
