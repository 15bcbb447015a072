#!/usr/bin/env bash
# Opening an empty folder through the stdio harness makes it a vault: the
# reply's fields in order, Cours and Decks, and the last-vault file naming
# the root without a line break.
set -euo pipefail
harness="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
unset VEROLUNE_ICLOUD_ESSAI VEROLUNE_BASE_ESSAI
root="$scratch/home/Mes cours"
mkdir -p "$root"

out=$(printf '%s\n' \
  "{\"id\":1,\"cmd\":\"vault_open\",\"args\":{\"root\":\"$root\"}}" \
  '{"id":2,"cmd":"vault_current"}' \
  | "$harness" --stdio)

fail() { echo "$1"; echo "got:"; echo "$out"; exit 1; }
grep -qxF "{\"id\":1,\"ok\":{\"root\":\"$root\",\"dbPath\":\"$root/verolune.db\",\"created\":true,\"renamedDocsToCours\":false}}" <<<"$out" \
  || fail "unexpected vault_open reply"
grep -qxF "{\"id\":2,\"ok\":\"$root\"}" <<<"$out" || fail "vault_current does not name the root"
[ -d "$root/Cours" ] && [ -d "$root/Decks" ] && [ -f "$root/verolune.db" ] || fail "folders or database missing"
last="$XDG_CONFIG_HOME/app.verolune/dernier-coffre.txt"
[ "$(cat "$last")" = "$root" ] || fail "last-vault file does not hold the root"
[ "$(tail -c 1 "$last" | od -An -c | tr -d ' ')" != '\n' ] || fail "last-vault file ends with a line break"
echo "harness vault_open: ok"
