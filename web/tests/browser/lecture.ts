// A vault of course documents for the viewer's browser tests and benchmark:
// the files written under "Cours", then a profile on that vault whose
// database records the documents and their paths.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { ouvrirSurHarnais, type Harnais } from "./harnais";
import type { Fenetre, OptionsFenetre } from "./navigateur";

export interface DocumentDeCoffre {
  id: string;
  title: string;
  /** Vault path of its file. */
  fichier: string;
  octets: Uint8Array;
}

/** Writes the documents' files into a new vault folder and answers its path. */
export function ecrireCoffre(harnais: Harnais, nom: string, documents: readonly DocumentDeCoffre[]): string {
  const coffre = join(harnais.home, nom);
  for (const d of documents) {
    mkdirSync(dirname(join(coffre, d.fichier)), { recursive: true });
    writeFileSync(join(coffre, d.fichier), d.octets);
  }
  return coffre;
}

/** A profile on the vault with the documents recorded, left on the app's home. */
export async function profilDeLecture(
  navigateur: Browser,
  harnais: Harnais,
  coffre: string,
  documents: readonly DocumentDeCoffre[],
  options: OptionsFenetre = {},
): Promise<Fenetre> {
  const f = await ouvrirSurHarnais(navigateur, harnais, options);
  await f.page.evaluate((dossier) => {
    localStorage.setItem("tressin.vaultRoot", dossier);
    localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
  }, coffre);
  await f.page.goto(harnais.origine + "/");
  await f.page.locator(".appnav").waitFor();
  const lignes = documents.map(({ id, title, fichier }) => ({ id, title, fichier }));
  await f.page.evaluate(async (docs) => {
    const inv = window.__VEROLUNE__!.invoke;
    for (const d of docs) {
      await inv("db_exec", {
        sql: "INSERT OR REPLACE INTO documents (id, title, kind, mime, updated_at) VALUES (?, ?, 'pdf', 'application/pdf', ?)",
        params: [d.id, d.title, "2026-03-01T00:00:00.000Z"],
      });
    }
    await inv("db_exec", {
      sql: `INSERT INTO "_meta" ("k", "v") VALUES ('docFiles', ?) ON CONFLICT("k") DO UPDATE SET "v" = excluded."v"`,
      params: [JSON.stringify(Object.fromEntries(docs.map((d) => [d.id, d.fichier])))],
    });
  }, lignes);
  return f;
}

/** Opens a document in a workshop window's address and waits for its page boxes. */
export async function ouvrirDocument(page: Page, harnais: Harnais, id: string): Promise<void> {
  await page.goto(`${harnais.origine}/?fenetre=atelier&doc=${id}`);
  await page.locator(".at-page").first().waitFor();
}
