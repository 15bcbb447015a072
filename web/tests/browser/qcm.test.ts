// The QCM session against the real host: a seeded series with immediate
// correction, a QRP's count, the countdown run out by the page clock, the
// results and the catch-up replay; the "QCM impossible" screen.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { entrerAvecEtat, semer } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;
let compteur = 0;

const J = (text: string) => ({ text, correct: true });
const F = (text: string) => ({ text, correct: false });

/** A new vault opened in a new profile, seeded with one series of three questions. */
async function vaultAvecSerie(serie: Record<string, unknown>, sombre = false): Promise<Page> {
  const dossier = join(essai.harnais.home, `Coffre QCM ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais, { colorScheme: sombre ? "dark" : "light" });
  fenetres.push(f);
  const { page } = f;
  await page.evaluate((d) => {
    localStorage.setItem("tressin.vaultRoot", d);
    // A choice of modules already made: no first-run screen over the dashboard.
    localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
    localStorage.setItem("verolune.usage.j", "1");
  }, dossier);
  await page.goto(essai.harnais.origine + "/");
  await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
  const t = "2026-03-01T10:00:00.000Z";
  await semer(page, {
    qcm_series: [{ id: "s1", title: "Cardio 2025", feedback: "immediate", timer_sec: 0, position: 0, bareme: null, created_at: t, updated_at: t, ...serie }],
    qcm_questions: [
      { id: "q1", series_id: "s1", prompt: "Valeur seuil : $p<0{,}05$ ?", options: [J("Oui"), F("Non")], explanation: "Par convention.", position: 0, created_at: t, updated_at: t },
      { id: "q2", series_id: "s1", prompt: "Deux bonnes réponses", options: [J("A1"), J("B1"), F("C1"), F("D1")], format: "qrp", explanation: "", position: 1, created_at: t, updated_at: t },
      { id: "q3", series_id: "s1", prompt: "Troisième", options: [J("x"), F("y")], explanation: "", position: 2, created_at: t, updated_at: t },
      { id: "q4", series_id: "s1", prompt: "À finir", options: [J("seule")], explanation: "", position: 3, created_at: t, updated_at: t },
    ],
  });
  await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
  return page;
}

const option = (page: Page, lettre: string) => page.locator(".qcm-option", { has: page.locator(".qcm-lettre", { hasText: lettre }) });

describe("a QCM session", () => {
  // The whole path of a student through three questions and a replay: longer than one step.
  it("corrects each answer at once, counts a QRP's ticks, and archives one paper with a catch-up of the misses", async () => {
    const page = await vaultAvecSerie({});
    await entrerAvecEtat(page, "/qcm/session", { serieId: "s1" });
    await page.getByText("Q 1 / 3").waitFor();
    expect(await page.locator(".qcm-enonce .katex").count()).toBe(1);
    expect(await page.locator(".qcm-enonce .katex-error").count()).toBe(0);
    await capturer(page, "qcm-question");

    await option(page, "B").click();
    await page.getByRole("button", { name: "Valider" }).click();
    await page.getByRole("button", { name: "Question suivante" }).waitFor();
    expect(await page.locator(".qcm-option.juste").count()).toBe(1);
    expect(await page.locator(".qcm-option.faux").count()).toBe(1);
    await expect(page.locator(".qcm-explication").textContent()).resolves.toBe("Par convention.");
    await capturer(page, "qcm-correction");
    await page.getByRole("button", { name: "Question suivante" }).click();

    await page.getByText("Q 2 / 3").waitFor();
    await expect(page.locator(".qcm-attendues").textContent()).resolves.toBe("2 réponses attendues · 0 cochée");
    for (const l of ["C", "A", "B"]) await option(page, l).click();
    await expect(page.locator(".qcm-attendues").textContent()).resolves.toBe("2 réponses attendues · 2 cochées");
    expect(await option(page, "B").getAttribute("aria-checked")).toBe("false");
    await page.getByRole("button", { name: "Valider" }).click();
    await page.getByRole("button", { name: "Question suivante" }).click();

    // A skip moves on without a correction; the last one leads to the results.
    await page.getByRole("button", { name: "Passer", exact: true }).click();
    await page.getByRole("heading", { name: "Cardio 2025" }).waitFor();
    await expect(page.locator(".qcm-score").textContent()).resolves.toBe("0.00 / 3.00 pts");
    await expect(page.getByRole("button", { name: "Refaire mes 3 ratées" }).isVisible()).resolves.toBe(true);
    await capturer(page, "qcm-resultats");

    const copies = await page.evaluate(() =>
      window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT series_id, mode, question_count, correct_count, score, max_score FROM qcm_attempts", params: [] }),
    );
    expect(copies).toEqual([{ series_id: "s1", mode: "serie", question_count: 3, correct_count: 0, score: 0, max_score: 3 }]);

    await page.getByRole("button", { name: "Refaire mes 3 ratées" }).click();
    await page.getByText("Q 1 / 3").waitFor();
    await page.getByRole("button", { name: "Terminer l'épreuve" }).click();
    await page.getByRole("heading", { name: "Rattrapage — Cardio 2025" }).waitFor();
    // Finishing without an answer archives nothing.
    const n = await page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT count(*) AS n FROM qcm_attempts", params: [] }));
    expect(n).toEqual([{ n: 1 }]);
  }, 60_000);

  it("ends a timed series when the page clock runs out, with the answers given so far", async () => {
    const page = await vaultAvecSerie({ timer_sec: 60, feedback: "end", bareme: { correct: 1, wrong: 0, blank: 0, qrm: "partial", mode: "edn" } }, true);
    // Paused: only runFor moves the page's time, however slow the machine.
    await page.clock.install({ time: new Date("2026-03-02T09:00:00") });
    await page.clock.pauseAt(new Date("2026-03-02T09:00:01"));
    await entrerAvecEtat(page, "/qcm/session", { serieId: "s1" });
    await page.getByText("Q 1 / 3").waitFor();
    await expect(page.locator(".qcm-minuteur").textContent()).resolves.toBe("1:00");
    await option(page, "A").click();
    await page.getByRole("button", { name: "Valider" }).click();
    await page.getByText("Q 2 / 3").waitFor();
    await page.clock.runFor(50_000);
    await expect(page.locator(".qcm-minuteur.urgent").textContent()).resolves.toBe("0:10");
    await expect(page.locator(".qcm-tete").textContent()).resolves.toBe("Q 2 / 3QRP2 réponses attendues · 0 cochéeNotation EDN");
    await capturer(page, "qcm-question-sombre-edn");
    await page.clock.runFor(10_000);
    await page.getByRole("heading", { name: "Cardio 2025" }).waitFor();
    await expect(page.locator(".qcm-score").textContent()).resolves.toBe("1.00 / 1.00 pts");
  });

  it("shows 'QCM impossible' for a series without a ready question, and goes back to /qcm without a known series", async () => {
    const page = await vaultAvecSerie({});
    await semer(page, { qcm_questions: [{ id: "q1", series_id: "s2", prompt: "", options: [] }], qcm_series: [{ id: "s2", title: "Vide" }] });
    await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
    await entrerAvecEtat(page, "/qcm/session", { serieId: "s2" });
    await page.getByRole("heading", { name: "QCM impossible" }).waitFor();
    await expect(page.getByText("Aucune question prête dans cette série.").isVisible()).resolves.toBe(true);
    await entrerAvecEtat(page, "/qcm/session", { rejeu: { titre: "x", questions: [], edn: false } });
    await page.getByText("Rien à rejouer : aucune question ratée en mémoire.").waitFor();
    await entrerAvecEtat(page, "/qcm/session", { serieId: "inconnue" });
    await page.waitForURL((u) => u.pathname === "/qcm");
  });
});
