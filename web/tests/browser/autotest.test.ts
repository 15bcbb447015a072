// Self-tests against the real host: the set-up (deck picker, sizes, custom
// size), a session answered with Space, F and V, the end, the history and
// forgetting a session; the cards and their review history stay as they were.
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer } from "./navigateur";
import { carteSemee, deckSeme, lignesEnBase, noteSemee, ouvrirCoffreSeme } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;

const lire = (page: Page) =>
  Promise.all([lignesEnBase(page, "SELECT * FROM cards ORDER BY id"), lignesEnBase(page, "SELECT * FROM review_logs ORDER BY id")]);

describe("a self-test", () => {
  it("draws from the chosen decks, is answered with the keys, records one row and leaves the cards untouched", async () => {
    const notes = [1, 2, 3].map((i) => noteSemee(`n${i}`, "d1", "basic", { front: `Recto ${i}`, back: `Verso ${i}` }));
    const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, {
      dossier: join(essai.harnais.home, "Coffre autotest"),
      lignes: {
        decks: [deckSeme("d1", "Cardio", { badge: "Partie 2", badge_couleur: "#0b8043" }), deckSeme("d2", "Vide")],
        notes: [...notes, noteSemee("n4", "d1", "basic", { front: "Mise de côté", back: "x" })],
        cards: [
          ...[1, 2, 3].map((i) => carteSemee(`c${i}`, `n${i}`, 0, { state: "review", reps: 3, stability: 12.5, due: "2026-04-01T08:00:00.000Z" })),
          carteSemee("c4", "n4", 0, { suspended: true }),
        ],
        review_logs: [
          { id: "l1", card_id: "c1", rating: 3, state_before: "learning", stability: 2, difficulty: 5, elapsed_days: 1, scheduled_days: 3, duration_ms: 4000, reviewed_at: "2026-02-27T08:00:00.000Z" },
        ],
      },
    });
    fenetres.push(f);
    const { page } = f;
    const avant = await lire(page);

    await page.goto(new URL("/flashcards/autotest", page.url()).href);
    await page.getByRole("heading", { name: "S'auto-tester" }).waitFor();
    // A deck without cards is not offered.
    expect(await page.getByText("Vide", { exact: true }).count()).toBe(0);
    await page.getByRole("button", { name: "Tout sélectionner" }).click();
    await expect(page.locator(".pt-lancer").textContent()).resolves.toBe("Se tester sur 4 cartes1 paquet · 4 au total");
    await page.getByRole("button", { name: "20", exact: true }).click();
    await page.getByLabel("Nombre personnalisé").fill("3");
    await expect(page.locator(".pt-lancer-titre").textContent()).resolves.toBe("Se tester sur 3 cartes");
    await capturer(page, "autotest-reglage");
    await page.locator(".pt-lancer").click();
    await page.waitForURL((u) => u.pathname === "/flashcards/autotest/seance" && u.searchParams.get("decks") === "d1" && u.searchParams.get("size") === "3");

    await page.getByRole("button", { name: "Afficher la réponse" }).waitFor();
    await expect(page.locator(".vgn-tag.sousrang").textContent()).resolves.toBe("Partie 2");
    await page.keyboard.press("Space");
    await page.locator(".review-reponse").waitFor();
    await capturer(page, "autotest-seance");
    await page.keyboard.press("KeyV");
    await page.getByText("2 / 3").waitFor();
    await page.keyboard.press("Enter");
    await page.keyboard.press("KeyF");
    await page.getByText("3 / 3").waitFor();
    // F before the answer is shown does nothing.
    await page.keyboard.press("KeyF");
    await page.getByText("3 / 3").waitFor();
    await page.keyboard.press("Space");
    await page.keyboard.press("KeyV");
    await page.getByText("13,3").waitFor();
    await expect(page.locator(".at-fin").textContent()).resolves.toContain("2 justes sur 3 · 67 %");
    await expect(page.locator(".at-mention").textContent()).resolves.toBe("correct");
    await page.emulateMedia({ colorScheme: "dark" });
    // Past the buttons' colour transition.
    await page.waitForTimeout(300);
    await capturer(page, "autotest-fin-sombre");
    await page.emulateMedia({ colorScheme: "light" });

    const rangs = await lignesEnBase(page, "SELECT decks, total, justes FROM autotests");
    expect(rangs).toEqual([{ decks: JSON.stringify([{ id: "d1", nom: "Cardio" }]), total: 3, justes: 2 }]);
    expect(await lire(page)).toEqual(avant);

    await page.getByRole("button", { name: "Voir l'historique" }).click();
    await page.waitForURL((u) => u.searchParams.get("onglet") === "historique");
    await page.locator(".at-ligne").waitFor();
    await expect(page.locator(".at-ligne .at-note").textContent()).resolves.toBe("13,3/20");
    await expect(page.locator(".at-ligne .at-paquets").textContent()).resolves.toBe("Cardio");
    await capturer(page, "autotest-historique");
    await page.getByRole("button", { name: "Oublier cette séance" }).click();
    await page.getByText("Aucune séance pour l'instant.", { exact: false }).waitFor();
    expect(await lignesEnBase(page, "SELECT count(*) AS n FROM autotests")).toEqual([{ n: 0 }]);
    // Switching back to the new session removes the parameter without a history entry.
    await page.getByRole("tab", { name: "Nouvelle séance" }).click();
    await page.waitForURL((u) => !u.searchParams.has("onglet"));
  }, 90_000);

  it("draws only the lines near the view of a long history, and reaches the oldest by scrolling", async () => {
    const seance = (i: number) => {
      const fin = new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString();
      return { id: `t${String(i).padStart(4, "0")}`, decks: [{ id: "d1", nom: `Paquet ${i}` }], started_at: fin, finished_at: fin, total: 20, justes: i % 21, duration_ms: 90_000 };
    };
    const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, {
      dossier: join(essai.harnais.home, "Coffre autotest long"),
      lignes: { autotests: Array.from({ length: 1500 }, (_, i) => seance(i)) },
    });
    fenetres.push(f);
    const { page } = f;
    await page.goto(new URL("/flashcards/autotest?onglet=historique", page.url()).href);
    await page.locator(".at-ligne", { hasText: "Paquet 1499" }).waitFor();
    expect(await page.locator(".at-ligne").count()).toBeLessThan(100);
    // Tab walks the lines' buttons, the window following the focus.
    // (A key at a person's pace: the lines ahead are drawn at the frame after a press.)
    await page.getByRole("button", { name: "Oublier cette séance" }).first().focus();
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      await page.evaluate(() => new Promise((fini) => requestAnimationFrame(() => requestAnimationFrame(fini))));
    }
    expect(await page.evaluate(() => document.activeElement?.closest(".at-ligne")?.querySelector(".at-paquets")?.textContent)).toBe("Paquet 1459");
    await page.locator(".at-historique").evaluate((l) => {
      let p: HTMLElement | null = l.parentElement;
      while (p && !/(auto|scroll)/.test(getComputedStyle(p).overflowY)) p = p.parentElement;
      (p ?? document.scrollingElement!).scrollTop = 1e7;
    });
    await page.locator(".at-ligne", { hasText: "Paquet 0" }).waitFor();
    expect(await page.locator(".at-ligne").count()).toBeLessThan(100);
    await capturer(page, "autotest-historique-long");
  }, 120_000);

  it("shows the empty-batch text for unknown decks", async () => {
    const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, { dossier: join(essai.harnais.home, "Coffre autotest vide"), lignes: {} });
    fenetres.push(f);
    await f.page.goto(new URL("/flashcards/autotest/seance?decks=inconnu&size=x", f.page.url()).href);
    await f.page.getByText("Aucune carte dans les paquets choisis. Les cartes mises de côté ne comptent pas.").waitFor();
    await f.page.getByRole("link", { name: "Quitter" }).click();
    await f.page.waitForURL((u) => u.pathname === "/flashcards/autotest");
  });
});
