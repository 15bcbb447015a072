#!/usr/bin/env bash
# Smoke test of the desktop program: under Xvfb, with a scratch HOME, it
# opens one window "Verolune" of 1280 × 860 whose page reaches the host
# through the bridge (VEROLUNE_FUMEE_ESSAI, read by test builds only), and
# the process ends with exit code 0 when asked to stop with SIGTERM, after
# the page's hide and unload handlers ran and their calls were answered. A new profile
# with no vault shows the vault setup screen. The window's capture stays in
# the build folder: fenetre-fumee.png. With "sans-module" the program runs
# without its web-process module (VEROLUNE_SANS_MODULE, test builds): the
# calls then take the script messages' replies instead of the module's path.
#   fumee.sh BUILD/verolune BUILD [sans-module]
set -uo pipefail
bin=$1
out=$2
path=${3:-module}
capture="$out/fenetre-fumee.png"
sans_module=()
if [ "$path" = sans-module ]; then
  capture="$out/fenetre-fumee-sans-module.png"
  sans_module=(VEROLUNE_SANS_MODULE=1)
fi
rm -f "$capture"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '0123456789' > "$scratch/essai.txt"
printf '#!/bin/sh\necho non\n' > "$scratch/essai.sh"
chmod +x "$scratch/essai.sh"
mkdir "$scratch/coffre-essai"

# Inside the X server: start, wait for the report and the capture, list the
# windows, then close the window the way a user would.
cat > "$scratch/session.sh" <<'SESSION'
set -u
"$BIN" > "$SCRATCH/sortie.txt" 2>&1 &
pid=$!
for _ in $(seq 1 900); do
  grep -q '^capture' "$SCRATCH/sortie.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
xwininfo -root -tree > "$SCRATCH/fenetres.txt" 2>&1
# The GL libraries the program's process has mapped, and whether the web
# process inherited the settings that kept GL out of it.
grep -cE 'libEGL_mesa|libGLX_mesa|swrast_dri' "/proc/$pid/maps" > "$SCRATCH/gl-programme.txt" 2>/dev/null
for enfant in $(pgrep -P "$pid"); do
  [ "$(cat "/proc/$enfant/comm" 2>/dev/null)" = WebKitWebProces ] || continue
  tr '\0' '\n' < "/proc/$enfant/environ" | grep -cE '^(__EGL_VENDOR_LIBRARY_FILENAMES|GDK_GL)=' > "$SCRATCH/gl-web.txt"
done
# Asked to stop as a session manager asks.
kill -TERM "$pid" 2>/dev/null
wait "$pid"
echo "$?" > "$SCRATCH/code.txt"
SESSION

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
  "${sans_module[@]}" HOME="$scratch" BIN="$bin" SCRATCH="$scratch" VEROLUNE_FUMEE_ESSAI="$capture" \
  timeout 200 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$scratch/session.sh"

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "ÉCHEC : $what"
  fi
}

report=$(grep '^fumee: ' "$scratch/sortie.txt" | head -1 | sed 's/^fumee: //')
[ -n "$report" ] || report='{}'
# Each expectation: a JavaScript expression over the report `r`.
expect() {
  local script="const r = JSON.parse(process.argv[1]); const p = r.page || {};
    if (!($2)) { console.error(JSON.stringify(r, null, 1)); process.exit(1); }"
  check "$1" node -e "$script" "$report"
}

if [ "$path" = sans-module ]; then
  expect "sans le module de la page" 'p.module === false'
else
  expect "le module de la page chargé" 'p.module === true'
fi
expect "une fenêtre Verolune de 1280 × 860" 'r.fenetre && r.fenetre.titre === "Verolune" && r.fenetre.largeur === 1280 && r.fenetre.hauteur === 860'
expect "la page de l'application, rendue, avec le pont" 'p.url === "verolune://localhost/" && p.pont === true && p.rendu === true && p.label === "main"'
expect "l'écran d'installation du coffre, dans la langue de la page" '(p.langue === "fr" && p.ecran === "Où ranger tes cours ?") || (p.langue === "en" && p.ecran === "Where should your courses live?")'
expect "vault_current répond (aucun coffre ouvert)" 'p.vault_current && p.vault_current.ok === true && p.vault_current.value === null'
expect "un nom inconnu répond Command … not found" 'p.inconnue && p.inconnue.ok === false && p.inconnue.error === "Command commande_inexistante not found"'
expect "un événement revient à la fenêtre qui l'émet" 'p.emit && p.emit.ok && p.evenement && p.evenement.n === 1'
expect "la politique de contenu refuse eval et les scripts en ligne" 'p.eval_refuse === true && p.script_en_ligne_refuse === true'
expect "un fichier local par plage d'octets" 'p.plage && p.plage.ok && p.plage.value.statut === 206 && p.plage.value.texte === "2345" && p.plage.value.plage === "bytes 2-5/10"'
expect "hors de la portée et remontée refusées" 'p.hors_portee.value === 403 && p.remontee.value === 403'
expect "open_path refuse un programme" 'p.programme && p.programme.ok === false && /est un programme/.test(p.programme.error)'
expect "pas de fenêtre sur une adresse externe" 'p.fenetre_externe && p.fenetre_externe.ok === false'
expect "une fenêtre secondaire ouverte puis fermée par son étiquette" 'p.secondaire.ok && !p.doublon.ok && /existe déjà/.test(p.doublon.error) && p.fermeture.ok && !p.fermeture_absente.ok'
expect "stockage local et IndexedDB" 'p.stockage === true && p.indexeddb && p.indexeddb.ok === true'
expect "une grande réponse accentuée, entière" 'p.grande_reponse && p.grande_reponse.ok && p.grande_reponse.value.lignes === 20000 && p.grande_reponse.value.premiere.t === "é1" && p.grande_reponse.value.derniere.i === 20000 && p.grande_reponse.value.derniere.t === "é20000"'
expect "le micro accordé à la page de l'application" 'p.micro && p.micro.ok && p.micro.value.join() === "audio"'
expect "la caméra refusée, seule ou avec le micro" 'p.camera && p.camera.error === "NotAllowedError" && p.micro_camera && p.micro_camera.error === "NotAllowedError"'
check "une seule fenêtre Verolune 1280x860 à l'écran" \
  test "$(grep -c '"Verolune": ("verolune" "Verolune")  1280x860' "$scratch/fenetres.txt" 2>/dev/null)" = 1
check "capture de la fenêtre" test -s "$capture"
# Xvfb offers no direct rendering: the program's own process loads no GL,
# and the page's process starts with the environment as it was given.
check "pas de GL logiciel dans le processus du programme" test "$(cat "$scratch/gl-programme.txt" 2>/dev/null)" = 0
check "le processus de la page avec l'environnement donné" test "$(cat "$scratch/gl-web.txt" 2>/dev/null)" = 0
check "code de sortie 0 après SIGTERM" test "$(cat "$scratch/code.txt" 2>/dev/null)" = 0
check "la page masquée appelle encore l'hôte et reçoit sa réponse avant la sortie" \
  grep -q '^fumee-fin: {"masquee":true,"appel":true}' "$scratch/sortie.txt"
check "la page apprend sa fermeture" grep -q '^fumee-fin: {"fermeture":true}' "$scratch/sortie.txt"

if [ "$failed" -gt 0 ]; then
  echo "--- sortie du programme"
  cat "$scratch/sortie.txt"
  echo "--- fenêtres"
  cat "$scratch/fenetres.txt" 2>/dev/null
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
