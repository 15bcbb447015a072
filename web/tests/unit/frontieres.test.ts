// The front end's floors, read from its own imports. Logic (src/lib) never
// reaches a screen folder or the facade that gathers it; the store
// (src/lib/localdb) stands on the ground and reaches nothing but the ground;
// and no file imports, through any chain, a file that imports it back.
// Every import counts: static, type-only, `export … from`, dynamic import()
// and `import("…")` types. Test files are left out: nothing imports them.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const SRC = resolve(__dirname, "../../src");

/** What the store may import besides itself: the bridge, the language layer and small helpers. */
const SOL = [
  "lib/bridge.ts",
  "lib/i18n/",
  "lib/stockage.ts",
  "lib/iso.ts",
  "lib/jours.ts",
  "lib/dichotomie.ts",
  "lib/rendu.ts",
];

const estTest = (f: string) => /\.test\.tsx?$/.test(f);

function fichiers(dossier: string): string[] {
  const sortie: string[] = [];
  for (const nom of readdirSync(dossier)) {
    const complet = join(dossier, nom);
    if (statSync(complet).isDirectory()) sortie.push(...fichiers(complet));
    else if (/\.tsx?$/.test(nom) && !nom.endsWith(".d.ts") && !estTest(nom)) sortie.push(complet);
  }
  return sortie;
}

/** Every module text a file imports, in the order written. */
function specifieurs(chemin: string, texte = readFileSync(chemin, "utf8")): string[] {
  const source = ts.createSourceFile(chemin, texte, ts.ScriptTarget.Latest, false,
    chemin.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const sortie: string[] = [];
  const visiter = (n: ts.Node): void => {
    if ((ts.isImportDeclaration(n) || ts.isExportDeclaration(n)) && n.moduleSpecifier
      && ts.isStringLiteral(n.moduleSpecifier)) {
      sortie.push(n.moduleSpecifier.text);
    } else if (ts.isImportEqualsDeclaration(n) && ts.isExternalModuleReference(n.moduleReference)
      && ts.isStringLiteral(n.moduleReference.expression)) {
      sortie.push(n.moduleReference.expression.text);
    } else if (ts.isCallExpression(n) && n.expression.kind === ts.SyntaxKind.ImportKeyword
      && n.arguments.length > 0 && ts.isStringLiteralLike(n.arguments[0])) {
      sortie.push(n.arguments[0].text);
    } else if (ts.isImportTypeNode(n) && ts.isLiteralTypeNode(n.argument)
      && ts.isStringLiteral(n.argument.literal)) {
      sortie.push(n.argument.literal.text);
    }
    ts.forEachChild(n, visiter);
  };
  visiter(source);
  return sortie;
}

/** The file under src a relative import names (path from src, with "/"), or null for a package. */
function resoudre(depuis: string, spec: string): string | null {
  if (!spec.startsWith(".")) return null;
  const base = resolve(dirname(depuis), spec.replace(/\?.*$/, ""));
  const candidats = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")];
  const trouve = candidats.find((c) => existsSync(c) && statSync(c).isFile()) ?? base;
  return relative(SRC, trouve).split("\\").join("/");
}

interface Arc { de: string; vers: string; spec: string }

function lireGraphe(): { noeuds: string[]; arcs: Arc[] } {
  const noeuds = fichiers(SRC).map((f) => relative(SRC, f).split("\\").join("/")).sort();
  const arcs: Arc[] = [];
  for (const de of noeuds) {
    for (const spec of specifieurs(join(SRC, de))) {
      const vers = resoudre(join(SRC, de), spec);
      if (vers !== null) arcs.push({ de, vers, spec });
    }
  }
  return { noeuds, arcs };
}

const dansLeSol = (f: string) => SOL.some((s) => (s.endsWith("/") ? f.startsWith(s) : f === s));

/** Imports that break a floor, one line each: "file: import 'spec' (why)". */
function arcsInterdits(arcs: Arc[]): string[] {
  const fautes: string[] = [];
  for (const { de, vers, spec } of arcs) {
    if (!de.startsWith("lib/")) continue;
    if (!vers.startsWith("lib/")) {
      fautes.push(`${de}: import "${spec}" (logic reaches a screen folder: ${vers})`);
    } else if (vers === "lib/api.ts") {
      fautes.push(`${de}: import "${spec}" (logic reaches the facade lib/api.ts)`);
    } else if (de.startsWith("lib/localdb/") && !vers.startsWith("lib/localdb/") && !dansLeSol(vers)) {
      fautes.push(`${de}: import "${spec}" (the store reaches above the ground: ${vers})`);
    } else if (dansLeSol(de) && !dansLeSol(vers)) {
      fautes.push(`${de}: import "${spec}" (a ground module reaches above the ground: ${vers})`);
    }
  }
  return fautes;
}

/** The import circles: each strongly connected group of two files or more, and a file importing itself. */
function cercles(noeuds: string[], arcs: Arc[]): string[][] {
  const suivants = new Map<string, string[]>(noeuds.map((n) => [n, []]));
  for (const a of arcs) if (suivants.has(a.vers)) suivants.get(a.de)!.push(a.vers);
  const index = new Map<string, number>();
  const bas = new Map<string, number>();
  const pile: string[] = [];
  const surPile = new Set<string>();
  const groupes: string[][] = [];
  let compteur = 0;
  // Tarjan's walk, without recursion: the graph is a few hundred files deep at most,
  // but an explicit stack keeps the test from depending on the runner's stack size.
  for (const depart of noeuds) {
    if (index.has(depart)) continue;
    const travail: { n: string; i: number }[] = [{ n: depart, i: 0 }];
    index.set(depart, compteur); bas.set(depart, compteur); compteur++;
    pile.push(depart); surPile.add(depart);
    while (travail.length > 0) {
      const haut = travail[travail.length - 1];
      const vs = suivants.get(haut.n)!;
      if (haut.i < vs.length) {
        const v = vs[haut.i++];
        if (!index.has(v)) {
          index.set(v, compteur); bas.set(v, compteur); compteur++;
          pile.push(v); surPile.add(v);
          travail.push({ n: v, i: 0 });
        } else if (surPile.has(v)) {
          bas.set(haut.n, Math.min(bas.get(haut.n)!, index.get(v)!));
        }
        continue;
      }
      travail.pop();
      if (travail.length > 0) {
        const parent = travail[travail.length - 1].n;
        bas.set(parent, Math.min(bas.get(parent)!, bas.get(haut.n)!));
      }
      if (bas.get(haut.n) === index.get(haut.n)) {
        const groupe: string[] = [];
        let w: string;
        do { w = pile.pop()!; surPile.delete(w); groupe.push(w); } while (w !== haut.n);
        if (groupe.length > 1 || suivants.get(haut.n)!.includes(haut.n)) groupes.push(groupe.sort());
      }
    }
  }
  return groupes;
}

describe("the front end's floors", () => {
  const { noeuds, arcs } = lireGraphe();

  it("reads the imports of every kind", () => {
    // A guard on the reader itself: an import kind it missed would let the rules below pass on nothing.
    const texte = [
      'import a from "./a";',
      'import type { B } from "./b";',
      'import "./c.css";',
      'export { d } from "./d";',
      'export * from "./e";',
      'type F = typeof import("./f");',
      'const g = () => import("./g");',
      'const h = import(`./h`);',
    ].join("\n");
    expect(specifieurs("x.ts", texte)).toEqual(["./a", "./b", "./c.css", "./d", "./e", "./f", "./g", "./h"]);
    expect(noeuds.length).toBeGreaterThan(100);
    expect(arcs.some((a) => a.de === "main.tsx")).toBe(true);
  });

  it("keeps logic off the screens and the facade, and the store on the ground", () => {
    expect(arcsInterdits(arcs).join("\n")).toBe("");
  });

  it("has no import circle", () => {
    const groupes = cercles(noeuds, arcs);
    const texte = groupes.map((g) => {
      const dedans = new Set(g);
      const liens = arcs.filter((a) => a.de !== a.vers ? dedans.has(a.de) && dedans.has(a.vers) : dedans.has(a.de))
        .map((a) => `  ${a.de}: import "${a.spec}"`);
      return `circle of ${g.length} files:\n${[...new Set(liens)].join("\n")}`;
    });
    expect(texte.join("\n")).toBe("");
  });
});
