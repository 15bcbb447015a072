import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { verifier } from "../../scripts/check-i18n.mjs";

let dossiers: string[] = [];
afterEach(() => {
  for (const d of dossiers) rmSync(d, { recursive: true, force: true });
  dossiers = [];
});

function projet(fichiers: Record<string, string>): string {
  const racine = mkdtempSync(join(tmpdir(), "check-i18n-"));
  dossiers.push(racine);
  for (const [chemin, texte] of Object.entries(fichiers)) {
    const complet = join(racine, chemin);
    mkdirSync(dirname(complet), { recursive: true });
    writeFileSync(complet, texte);
  }
  return racine;
}

const module = (nom: string, entrees: Record<string, string>) =>
  `import type { Entrees } from "./entrees";\nconst ${nom}: Entrees = ${JSON.stringify(entrees, null, 2)};\nexport default ${nom};\n`;

describe("translation check", () => {
  it("passes when every literal text has its entry, whatever the call form", () => {
    const racine = projet({
      "src/lib/i18n/en/entrees.ts": "export type Entrees = Record<string, string>;\n",
      "src/lib/i18n/en/lib.ts": module("lib", {
        "Bonjour {nom}": "Hello {nom}",
        "{n} carte": "{n} card",
        "{n} cartes": "{n} cards",
        "geste|Annuler": "Undo",
        "Oui": "Yes",
        "Non": "No",
        "Ouvre {f}": "Open {f}",
      }),
      "src/vue.tsx": [
        'import { traduire as t, pluriel, traduireEnContexte, traduireEnNoeuds } from "./lib/i18n";',
        'export const a = t("Bonjour {nom}", { nom: "x" });',
        'export const b = pluriel(2, "{n} carte", "{n} cartes");',
        'export const c = traduireEnContexte("geste", "Annuler");',
        "export const d = t(ok ? 'Oui' : `Non`);",
        'export const e = traduireEnNoeuds("Ouvre {f}", {});',
        "export const f = t(variable);",
      ].join("\n"),
      "src/vue.test.tsx": 't("Absent des dictionnaires");',
    });
    const r = verifier(racine);
    expect(r.problemes).toEqual([]);
    expect(r.textes).toBe(7);
  });

  it("names the file, the line and the text of each fault", () => {
    const racine = projet({
      "src/lib/i18n/en/entrees.ts": "export type Entrees = Record<string, string>;\n",
      "src/lib/i18n/en/decks.ts": module("decks", {
        "{n} erreur": "{count} error",
        "Supprimer ?": "Delete ?",
        "« {nom} »": "« {nom} »",
        "Partagé": "Shared",
        "Fin — début": "End — start",
        "{n} %": "{n} %",
      }),
      "src/lib/i18n/en/qcm.ts": module("qcm", { "Partagé": "Common" }),
      "src/ecran/liste.tsx": [
        'import { traduire, pluriel } from "../lib/i18n";',
        'const x = pluriel(n, "{n} erreur", "{n} erreurs");',
        'const y = obj.traduire("Manque");',
        'const z = traduireEnContexte("onglet", "Passer");',
      ].join("\n"),
    });
    const { problemes } = verifier(racine);
    const attendus = [
      /^src\/lib\/i18n\/en\/decks\.ts:\d+:\d+: entry "\{n\} erreur": placeholders differ: key has \{n\}, English text has \{count\}$/,
      /^src\/lib\/i18n\/en\/decks\.ts:.*"Supprimer \?".*French typography: a space before/,
      /^src\/lib\/i18n\/en\/decks\.ts:.*"« \{nom\} »".*guillemets/,
      /^src\/lib\/i18n\/en\/decks\.ts:.*"Fin — début".*a dash/,
      /^src\/lib\/i18n\/en\/decks\.ts:.*"\{n\} %".*a space before “%”/,
      /^src\/lib\/i18n\/en\/qcm\.ts:\d+:\d+: entry "Partagé" reads "Common" here but "Shared" at src\/lib\/i18n\/en\/decks\.ts:\d+:\d+$/,
      /^src\/ecran\/liste\.tsx:2:36: pluriel: "\{n\} erreurs" has no English entry/,
      /^src\/ecran\/liste\.tsx:3:24: traduire: "Manque" has no English entry/,
      /^src\/ecran\/liste\.tsx:4:40: traduireEnContexte: "onglet\|Passer" has no English entry/,
    ];
    for (const motif of attendus) expect(problemes.some((p) => motif.test(p)), String(motif)).toBe(true);
    expect(problemes).toHaveLength(attendus.length);
  });

  it("refuses a dictionary entry that is not a plain string", () => {
    const racine = projet({
      "src/lib/i18n/en/lib.ts": 'const base = "x";\nconst lib = { "Clé": base, ...autre };\nexport default lib;\n',
    });
    const { problemes } = verifier(racine);
    expect(problemes).toEqual([
      expect.stringMatching(/^src\/lib\/i18n\/en\/lib\.ts:2:15: key and English text must both be plain string literals$/),
      expect.stringMatching(/^src\/lib\/i18n\/en\/lib\.ts:2:28: only "French": "English" entries/),
    ]);
  });
});
