// Two computers of one student on one iCloud folder: two real hosts, each
// with its own home and device database, and one window each on the same
// vault. What one window changes through the screens reaches the other
// through the journal within the pull interval, with no reload.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais } from "./harnais";
import { carteSemee, deckSeme, entrerAvecEtat, lignesEnBase, noteSemee, ouvrirCoffreSeme, reglagesDeck } from "./semer";

let navigateur: Browser;
let icloud = "";
let hoteA: Harnais;
let hoteB: Harnais;
let A: Fenetre;
let B: Fenetre;

// The main window pulls every 10 s and watches the other devices' folders
// every 1.5 s; a change must be on the other computer within 12 s.
const DELAI_ARRIVEE = 12_000;

/** Polls the window's database until the check passes, at most `ms`. */
async function jusqua<T>(page: Page, sql: string, verifier: (rows: Record<string, unknown>[]) => T, ms = DELAI_ARRIVEE): Promise<T> {
  const fin = Date.now() + ms;
  for (;;) {
    const rows = await lignesEnBase(page, sql);
    try {
      return verifier(rows);
    } catch (e) {
      if (Date.now() > fin) throw e;
      await page.waitForTimeout(200);
    }
  }
}

const REGLAGES_GLOBAUX = "SELECT new_per_day FROM study_config WHERE deck_id IS NULL";

async function ouvrirEtude(page: Page): Promise<void> {
  await page.getByRole("button", { name: /^Réglages/ }).first().click();
  await page.getByRole("tab", { name: "Étude" }).click();
  await page.locator(".etu").getByText("Rythme commun aux cartes et aux cours").waitFor();
}

beforeAll(async () => {
  icloud = mkdtempSync(join(tmpdir(), "verolune-icloud-"));
  const env = { VEROLUNE_ICLOUD_ESSAI: icloud };
  [navigateur, hoteA, hoteB] = await Promise.all([lancerNavigateur(), lancerHarnais({ env }), lancerHarnais({ env })]);

  // A held its deck before iCloud: rows put straight in its database never
  // went through the journal, so they travel in A's snapshot. A device
  // publishes its snapshot once; the marker of the one its first (empty)
  // start published goes, and the next start carries the rows.
  A = await ouvrirCoffreSeme(navigateur, hoteA, {
    dossier: icloud,
    lignes: {
      decks: [deckSeme("D", "Cardio")],
      // Cards in writing order, so that the session's first one is known.
      study_config: [reglagesDeck("D")],
      notes: [
        noteSemee("n0", "D", "basic", { front: "Valve mitrale ?", back: "Gauche" }),
        noteSemee("n1", "D", "basic", { front: "Valve tricuspide ?", back: "Droite" }, { created_at: "2026-03-01T08:00:01.000Z" }),
      ],
      cards: [carteSemee("c0", "n0"), carteSemee("c1", "n1")],
    },
  });
  await A.page.evaluate(() => window.__VEROLUNE__!.invoke("db_batch", { stmts: [{ sql: "DELETE FROM _meta WHERE k = 'lien.instantane'", params: [] }] }));
  await A.page.reload();
  await A.page.locator(".appnav").waitFor();
  await jusqua(A.page, "SELECT v FROM _meta WHERE k = 'lien.instantane'", (r) => expect(r).toHaveLength(1), 20_000);

  B = await ouvrirCoffreSeme(navigateur, hoteB, { dossier: icloud, lignes: {} });
  for (const f of [A, B]) f.page.setDefaultTimeout(DELAI_ARRIVEE);
  // B's first pull brings A's snapshot.
  await jusqua(B.page, "SELECT id, state FROM cards ORDER BY id", (r) =>
    expect(r).toEqual([
      { id: "c0", state: "new" },
      { id: "c1", state: "new" },
    ]),
  );
}, 120_000);

afterAll(async () => {
  for (const f of [A, B]) {
    if (!f) continue;
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
  await navigateur?.close();
  for (const h of [hoteA, hoteB]) if (h) expect(await h.arreter()).toBe(0);
  if (icloud) rmSync(icloud, { recursive: true, force: true });
});

describe("two windows on one iCloud folder", () => {
  it("a cap changed in A's study settings shows in B's", async () => {
    expect(await lignesEnBase(B.page, REGLAGES_GLOBAUX)).toEqual([]);
    await ouvrirEtude(A.page);
    await A.page.getByLabel("Nouvelles cartes par jour").fill("35");
    await jusqua(A.page, REGLAGES_GLOBAUX, (r) => expect(r).toEqual([{ new_per_day: 35 }]), 5_000);
    const change = Date.now();
    await capturer(A.page, "icloud-a-reglages");

    await jusqua(B.page, REGLAGES_GLOBAUX, (r) => expect(r).toEqual([{ new_per_day: 35 }]));
    expect(Date.now() - change).toBeLessThan(DELAI_ARRIVEE);
    await ouvrirEtude(B.page);
    expect(await B.page.getByLabel("Nouvelles cartes par jour").inputValue()).toBe("35");
    await capturer(B.page, "icloud-b-reglages");
    for (const f of [A, B]) {
      await f.page.keyboard.press("Escape");
      await f.page.locator(".etu").waitFor({ state: "detached" });
    }
  }, 60_000);

  it("a card graded in A's review is no longer due on B", async () => {
    await A.page.goto(new URL("/flashcards/D/review", A.page.url()).href);
    await A.page.locator(".review-question", { hasText: "Valve mitrale ?" }).waitFor({ timeout: 20_000 });
    await A.page.locator(".review-progres", { hasText: "1 / 2" }).waitFor();
    await A.page.keyboard.press("Space");
    await A.page.keyboard.press("4");
    await A.page.locator(".review-question", { hasText: "Valve tricuspide ?" }).waitFor();
    await jusqua(A.page, "SELECT state FROM cards WHERE id = 'c0'", (r) => expect(r).toEqual([{ state: "review" }]), 5_000);
    const note = Date.now();
    await capturer(A.page, "icloud-a-revision");

    await jusqua(B.page, "SELECT state FROM cards WHERE id = 'c0'", (r) => expect(r).toEqual([{ state: "review" }]));
    expect(Date.now() - note).toBeLessThan(DELAI_ARRIVEE);
    await jusqua(B.page, "SELECT count(*) AS n FROM review_logs WHERE card_id = 'c0'", (r) => expect(r).toEqual([{ n: 1 }]));
    // B's session, entered without a reload, holds only the card A has not graded.
    await entrerAvecEtat(B.page, "/flashcards/D/review", null);
    await B.page.locator(".review-question", { hasText: "Valve tricuspide ?" }).waitFor();
    await B.page.locator(".review-progres", { hasText: "1 / 1" }).waitFor();
    await capturer(B.page, "icloud-b-revision");
  }, 60_000);
});
