// Rows put straight into the open vault's database through the page's own
// bridge (one db_batch), then the page reloaded so that the store loads them
// as it would at any start. JSON columns go as their text, as the store
// writes them.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import type { Browser, Page } from "playwright-core";
import { ouvrirSurHarnais, type Harnais } from "./harnais";
import type { Fenetre } from "./navigateur";
import { newCardRow } from "../../src/lib/localdb/catalogue";

export type Lignes = Record<string, Record<string, unknown>[]>;

export async function semer(page: Page, lignes: Lignes): Promise<void> {
  const stmts = Object.entries(lignes).flatMap(([table, rangees]) =>
    rangees.map((r) => {
      const cols = Object.keys(r);
      return {
        sql: `INSERT OR REPLACE INTO "${table}" (${cols.map((c) => `"${c}"`).join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`,
        params: cols.map((c) => {
          const v = r[c];
          if (typeof v === "boolean") return v ? 1 : 0;
          return v !== null && typeof v === "object" ? JSON.stringify(v) : v;
        }),
      };
    }),
  );
  await page.evaluate((s) => window.__VEROLUNE__!.invoke("db_batch", { stmts: s }), stmts);
  await page.reload();
}

/** Enters a route of the app with a navigation state, as a link of the app would. */
export async function entrerAvecEtat(page: Page, chemin: string, etat: unknown): Promise<void> {
  await page.evaluate(
    ([c, e]) => {
      window.history.pushState({ usr: e, key: `essai${Date.now()}`, idx: window.history.length }, "", c);
      window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
    },
    [chemin, etat] as const,
  );
}

/** A plain PNG picture of one colour with a darker frame, for note pictures in tests. */
export function imagePng(largeur: number, hauteur: number, [r, g, b]: [number, number, number]): Buffer {
  const lignes = Buffer.alloc((largeur * 3 + 1) * hauteur);
  for (let y = 0; y < hauteur; y++) {
    const o = y * (largeur * 3 + 1);
    for (let x = 0; x < largeur; x++) {
      const bord = x < 4 || y < 4 || x >= largeur - 4 || y >= hauteur - 4 ? 0.6 : 1;
      lignes.set([r * bord, g * bord, b * bord].map(Math.round), o + 1 + x * 3);
    }
  }
  const bloc = (type: string, data: Buffer) => {
    const longueur = Buffer.alloc(4);
    longueur.writeUInt32BE(data.length);
    const corps = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(corps));
    return Buffer.concat([longueur, corps, crc]);
  };
  const tete = Buffer.alloc(13);
  tete.writeUInt32BE(largeur, 0);
  tete.writeUInt32BE(hauteur, 4);
  tete.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    bloc("IHDR", tete),
    bloc("IDAT", deflateSync(lignes)),
    bloc("IEND", Buffer.alloc(0)),
  ]);
}

export interface CoffreSeme {
  /** The vault folder of this profile. */
  dossier: string;
  /** Rows to put in the database once the app has opened the vault. */
  lignes: Lignes;
  langue?: "fr" | "en";
  /** Date.now and new Date() held at this time (timers still run). */
  horloge?: Date;
  /** Files to write into the vault folder first (vault-relative path → bytes). */
  fichiers?: Record<string, Buffer>;
  largeur?: number;
  /** A touch screen (coarse pointer). */
  toucher?: boolean;
  /** How long each step may wait, in ms (a large collection loads for a while). */
  attente?: number;
}

/**
 * A profile of its own whose vault the app opens, with every module chosen,
 * then the rows written through the page's bridge and the page reloaded.
 */
export async function ouvrirCoffreSeme(navigateur: Browser, harnais: Harnais, o: CoffreSeme): Promise<Fenetre> {
  mkdirSync(o.dossier, { recursive: true });
  for (const [rel, octets] of Object.entries(o.fichiers ?? {})) {
    mkdirSync(dirname(join(o.dossier, rel)), { recursive: true });
    writeFileSync(join(o.dossier, rel), octets);
  }
  const f = await ouvrirSurHarnais(navigateur, harnais, { largeur: o.largeur, toucher: o.toucher });
  if (o.attente) f.page.setDefaultTimeout(o.attente);
  if (o.horloge) await f.page.clock.setFixedTime(o.horloge);
  await f.page.evaluate(
    (valeurs) => {
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    },
    {
      "verolune.langue": o.langue ?? "fr",
      "tressin.vaultRoot": o.dossier,
      "verolune.usage": JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]),
      "verolune.usage.j": "1",
    },
  );
  await f.page.goto(new URL("/", f.page.url()).href);
  await f.page.locator(".appnav").waitFor();
  await semer(f.page, o.lignes);
  await f.page.locator(".appnav").waitFor();
  return f;
}

/** Rows of a table as the vault's database holds them (JSON columns as text). */
export async function lignesEnBase(page: Page, sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
  return (await page.evaluate(([s, p]) => window.__VEROLUNE__!.invoke("db_query", { sql: s, params: p }), [sql, params] as const)) as Record<
    string,
    unknown
  >[];
}

// ---- rows of decks, notes and cards, written the way the app writes them ----

export const ECRIT_LE = "2026-03-01T08:00:00.000Z";

export function deckSeme(id: string, name: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, name, chapter_id: null, subject_id: null, badge: null, badge_couleur: null, position: 0, created_at: ECRIT_LE, ...extra };
}

export function noteSemee(
  id: string,
  deckId: string,
  type: string,
  fields: Record<string, unknown>,
  extra: Record<string, unknown> = {},
): Record<string, unknown> {
  return { id, deck_id: deckId, type, fields, source_document_id: null, created_at: ECRIT_LE, ...extra };
}

/** A new card, due since it was written. */
export function carteSemee(id: string, noteId: string, templateIndex = 0, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, ...newCardRow(noteId, templateIndex, new Date(ECRIT_LE)), created_at: ECRIT_LE, ...extra };
}

/** Study settings of one deck: writing order, and the columns given. */
export const reglagesDeck = (deckId: string, extra: Record<string, unknown> = {}) => ({
  id: `cfg-${deckId}`,
  deck_id: deckId,
  new_per_day: null,
  reviews_per_day: null,
  target_retention: 0.9,
  bury_siblings: false,
  leech_threshold: 8,
  leech_action: "suspendre",
  session_order: "redaction",
  ...extra,
});
