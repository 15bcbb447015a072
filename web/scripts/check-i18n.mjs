#!/usr/bin/env node
// Translation check, run by the test command.
//
// Fails when a literal French text handed to traduire, pluriel,
// traduireEnContexte or traduireEnNoeuds has no English entry, when an
// entry's placeholders differ from its key's, when an English text keeps
// French typography, or when two modules give one key different texts.
// Each problem names the file, the line and the text.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const DOSSIER_EN = join("src", "lib", "i18n", "en");
const MARQUE = /\{([A-Za-z0-9_]+)\}/g;

// Which arguments of each function are French texts to look up.
const FONCTIONS = {
  traduire: [0],
  traduireEnNoeuds: [0],
  pluriel: [1, 2],
  traduireEnContexte: [1],
};

// French typography that has no place in an English text.
const TYPO_FRANCAISE = [
  [/[ \u00a0\u202f][:?!]/, "a space before “:”, “?” or “!”"],
  [/[«»]/, "guillemets « » (use “ ”)"],
  [/—/, "a dash “—” (use a colon, a comma or a full stop)"],
  [/[0-9}][ \u00a0\u202f]%/, "a space before “%”"],
  [/[\u00a0\u202f]/, "a non-breaking space"],
  [/’/, "a curly apostrophe (use ')"],
];

function fichiersSources(dossier) {
  const trouves = [];
  for (const nom of readdirSync(dossier)) {
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) {
      if (nom !== "node_modules") trouves.push(...fichiersSources(chemin));
    } else if (/\.(ts|tsx|mts)$/.test(nom) && !/\.(test|spec)\.(ts|tsx)$/.test(nom) && !nom.endsWith(".d.ts")) {
      trouves.push(chemin);
    }
  }
  return trouves.sort();
}

function analyser(chemin) {
  const texte = readFileSync(chemin, "utf8");
  const genre = chemin.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  return ts.createSourceFile(chemin, texte, ts.ScriptTarget.Latest, true, genre);
}

function position(source, noeud) {
  const { line, character } = source.getLineAndCharacterOfPosition(noeud.getStart(source));
  return `${line + 1}:${character + 1}`;
}

function marques(texte) {
  return [...new Set([...texte.matchAll(MARQUE)].map((m) => m[1]))].sort();
}

const montrer = (t) => JSON.stringify(t);

/** The literal texts an argument can take: a string, or each branch of a conditional. */
function litteraux(noeud) {
  if (ts.isStringLiteral(noeud) || ts.isNoSubstitutionTemplateLiteral(noeud)) return [noeud.text];
  if (ts.isParenthesizedExpression(noeud)) return litteraux(noeud.expression);
  if (ts.isConditionalExpression(noeud)) return [...litteraux(noeud.whenTrue), ...litteraux(noeud.whenFalse)];
  return [];
}

/** Reads one dictionary module: a single object literal of string literals. */
function lireModule(racine, chemin, problemes) {
  const source = analyser(chemin);
  const fichier = relative(racine, chemin);
  const entrees = [];
  let objets = 0;
  const visiter = (noeud) => {
    if (ts.isObjectLiteralExpression(noeud)) {
      objets += 1;
      for (const prop of noeud.properties) {
        const ou = `${fichier}:${position(source, prop)}`;
        if (!ts.isPropertyAssignment(prop)) {
          problemes.push(`${ou}: only "French": "English" entries belong in a dictionary`);
          continue;
        }
        const nom = prop.name;
        const cle = ts.isStringLiteral(nom) || ts.isNoSubstitutionTemplateLiteral(nom) || ts.isIdentifier(nom)
          ? nom.text
          : null;
        const valeur = ts.isStringLiteral(prop.initializer) || ts.isNoSubstitutionTemplateLiteral(prop.initializer)
          ? prop.initializer.text
          : null;
        if (cle === null || valeur === null) {
          problemes.push(`${ou}: key and English text must both be plain string literals`);
          continue;
        }
        entrees.push({ cle, valeur, ou });
      }
      return;
    }
    ts.forEachChild(noeud, visiter);
  };
  visiter(source);
  if (objets !== 1) problemes.push(`${fichier}: a dictionary module holds exactly one object of entries`);
  return entrees;
}

function verifierEntree({ cle, valeur, ou }, problemes) {
  const attendues = marques(cle);
  const donnees = marques(valeur);
  if (attendues.join(",") !== donnees.join(",")) {
    const liste = (l) => (l.length ? l.map((m) => `{${m}}`).join(" ") : "none");
    problemes.push(
      `${ou}: entry ${montrer(cle)}: placeholders differ: key has ${liste(attendues)}, English text has ${liste(donnees)}`,
    );
  }
  if (valeur.trim() === "") problemes.push(`${ou}: entry ${montrer(cle)}: empty English text`);
  for (const [motif, quoi] of TYPO_FRANCAISE) {
    if (motif.test(valeur)) {
      problemes.push(`${ou}: entry ${montrer(cle)}: English text ${montrer(valeur)} has French typography: ${quoi}`);
    }
  }
  if (cle.split("\n").length !== valeur.split("\n").length) {
    problemes.push(`${ou}: entry ${montrer(cle)}: the English text must have as many lines as the key`);
  }
}

/** Local names under which a file imports the translation functions. */
function nomsLocaux(source) {
  const noms = new Map(Object.keys(FONCTIONS).map((f) => [f, f]));
  for (const instruction of source.statements) {
    if (!ts.isImportDeclaration(instruction)) continue;
    const liens = instruction.importClause?.namedBindings;
    if (!liens || !ts.isNamedImports(liens)) continue;
    for (const el of liens.elements) {
      const origine = (el.propertyName ?? el.name).text;
      if (Object.hasOwn(FONCTIONS, origine)) noms.set(el.name.text, origine);
    }
  }
  return noms;
}

function verifierAppels(racine, chemin, dictionnaire, problemes) {
  const source = analyser(chemin);
  const fichier = relative(racine, chemin);
  const noms = nomsLocaux(source);
  let vus = 0;
  const visiter = (noeud) => {
    if (ts.isCallExpression(noeud)) {
      const appele = noeud.expression;
      const nom = ts.isIdentifier(appele)
        ? appele.text
        : ts.isPropertyAccessExpression(appele)
          ? appele.name.text
          : null;
      const fonction = nom === null ? undefined : ts.isIdentifier(appele) ? noms.get(nom) : Object.hasOwn(FONCTIONS, nom) ? nom : undefined;
      if (fonction) {
        const argContexte = fonction === "traduireEnContexte" ? noeud.arguments[0] : fonction === "traduireEnNoeuds" ? noeud.arguments[2] : undefined;
        const contextes = argContexte ? litteraux(argContexte) : [];
        for (const indice of FONCTIONS[fonction]) {
          const arg = noeud.arguments[indice];
          if (!arg) continue;
          for (const texte of litteraux(arg)) {
            vus += 1;
            // A context on traduireEnNoeuds is optional: the plain text is needed too.
            const cles = !contextes.length
              ? [texte]
              : [...(fonction === "traduireEnNoeuds" ? [texte] : []), ...contextes.map((c) => `${c}|${texte}`)];
            for (const cle of cles) {
              if (!dictionnaire.has(cle)) {
                problemes.push(
                  `${fichier}:${position(source, arg)}: ${fonction}: ${montrer(cle)} has no English entry (add it to a module in ${DOSSIER_EN.split(sep).join("/")})`,
                );
              }
            }
          }
        }
      }
    }
    ts.forEachChild(noeud, visiter);
  };
  visiter(source);
  return vus;
}

/** Runs the whole check over a front-end folder; answers the problems found. */
export function verifier(racine) {
  const problemes = [];
  const dossierEn = join(racine, DOSSIER_EN);
  const dictionnaire = new Map();
  let entrees = 0;
  for (const nom of readdirSync(dossierEn).sort()) {
    if (!/\.ts$/.test(nom) || nom === "entrees.ts" || /\.test\.ts$/.test(nom)) continue;
    for (const entree of lireModule(racine, join(dossierEn, nom), problemes)) {
      entrees += 1;
      verifierEntree(entree, problemes);
      const avant = dictionnaire.get(entree.cle);
      if (avant && avant.valeur !== entree.valeur) {
        problemes.push(
          `${entree.ou}: entry ${montrer(entree.cle)} reads ${montrer(entree.valeur)} here but ${montrer(avant.valeur)} at ${avant.ou}`,
        );
      }
      dictionnaire.set(entree.cle, entree);
    }
  }
  let textes = 0;
  for (const chemin of fichiersSources(join(racine, "src"))) {
    if (chemin.startsWith(dossierEn + sep)) continue;
    textes += verifierAppels(racine, chemin, dictionnaire, problemes);
  }
  return { problemes, textes, entrees, cles: dictionnaire.size };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const racine = join(fileURLToPath(new URL(".", import.meta.url)), "..");
  const { problemes, textes, entrees, cles } = verifier(racine);
  for (const p of problemes) console.error(p);
  if (problemes.length > 0) {
    console.error(`check-i18n: ${problemes.length} problem(s)`);
    process.exit(1);
  }
  console.log(`check-i18n: ${textes} literal texts, ${entrees} entries (${cles} keys): ok`);
}
