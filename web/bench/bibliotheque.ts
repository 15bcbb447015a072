// The library over the real host. The subject page of 40 chapters and
// 2,000 documents is measured in Chromium on the built front end (goal:
// drawn in under 300 ms; the main thread's work in each frame while a
// document line is dragged across the board under 16 ms, the time between
// frames printed beside it): a page in jsdom, with React's development
// build, spends seconds drawing those lines (most of it collecting garbage),
// which says nothing of the app. A zip of 200 PDFs is planned (goal under
// 1 s) and imported (goal within twice the time of writing the same bytes
// with vaultWrite alone) over the stdio harness. Prints figures; it is not a
// test.
import { join } from "node:path";
import { dom, harness } from "./hoteDecks";
import { zipSync } from "fflate";
import { flushLocalWrites, initLocalDB, localDB } from "../src/lib/localdb";
import { vaultWrite } from "../src/lib/bridge";
import { importerPlan, planDepuisArchive } from "../src/lib/library/importCours";
import { chrono } from "./navigateur";
import { avecTravailDesImages, decrireFil, decrireImagesEtTravail, imagesDuGeste, mouvementsMesures, presser, tempsDuFil } from "./images";
import { profile } from "./profil";
import { lancerHarnais } from "../tests/browser/harnais";
import { lancerNavigateur } from "../tests/browser/navigateur";
import { entrerAvecEtat, ouvrirCoffreSeme } from "../tests/browser/semer";

const CHAPITRES = 40;
const DOCUMENTS = 2000;
const PDFS = 200;
const ms = (t: number) => `${t.toFixed(1)} ms`;

async function ouvrir(nom: string): Promise<void> {
  dom.window.localStorage.setItem("tressin.vaultRoot", harness.folder(nom));
  if ((await initLocalDB()).status !== "ready") throw new Error("le coffre ne s'ouvre pas");
}

function lignesDuTableau() {
  const t0 = "2026-01-01T00:00:00.000Z";
  return {
    academic_years: [{ id: "y", label: "DFGSM2", position: 0, updated_at: t0 }],
    semesters: [{ id: "s", year_id: "y", label: "S1", position: 0, updated_at: t0 }],
    subjects: [
      { id: "m", semester_id: "s", name: "Cardiologie", position: 0, updated_at: t0 },
      { id: "m2", semester_id: "s", name: "Pneumologie", position: 1, updated_at: t0 },
    ],
    chapters: Array.from({ length: CHAPITRES }, (_, c) => ({ id: `c${c}`, subject_id: "m", name: `Chapitre ${c}`, position: c, updated_at: t0 })),
    documents: Array.from({ length: DOCUMENTS }, (_, d) => ({
      id: `d${d}`, title: `Poly ${d}`, subject_id: "m", chapter_id: d % 10 === 0 ? null : `c${d % CHAPITRES}`, kind: "pdf", position: d,
      ocr: "none", imported_at: t0, updated_at: t0,
    })),
  };
}

async function tableau(): Promise<void> {
  const [navigateur, hote] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  try {
    const f = await ouvrirCoffreSeme(navigateur, hote, { dossier: join(hote.home, "Coffre banc bibliotheque"), lignes: lignesDuTableau(), attente: 300_000 });
    const { page } = f;
    page.setDefaultTimeout(300_000);
    // Drawn: the subject's title, and every chapter card in view shows its lines (a large board draws only those near the
    // view); the chapters 0, 10, 20 and 30 hold none.
    const dessinee = `(() => {
      const h = document.querySelector(".lib-page h1");
      if (!h || !h.textContent.includes("Cardiologie")) return false;
      const vues = [...document.querySelectorAll(".lib-groupe")].filter((c) => { const r = c.getBoundingClientRect(); return r.bottom > 0 && r.top < innerHeight; });
      return vues.length > 0 && vues.every((c) => c.querySelector(".lib-ligne-doc") || /^Chapitre [0-3]?0$/.test(c.querySelector(".lib-groupe-titre")?.textContent ?? ""));
    })()`;
    // Entered as the app's links do, from another subject's page: first with nothing cached, then again.
    const entrer = (id: string) => entrerAvecEtat(page, `/library/matiere/${id}`, null);
    await entrer("m2");
    await page.locator(".lib-page h1", { hasText: "Pneumologie" }).waitFor();
    const [premiere, filPremiere] = await tempsDuFil(page, () => profile(page, "matiere-1", () => chrono(page, () => entrer("m"), dessinee)));
    await entrer("m2");
    await page.locator(".lib-page h1", { hasText: "Pneumologie" }).waitFor();
    const [seconde, filSeconde] = await tempsDuFil(page, () => profile(page, "matiere-2", () => chrono(page, () => entrer("m"), dessinee)));
    const dessins = await page.evaluate(() => [document.querySelectorAll(".lib-groupe").length, document.querySelectorAll(".lib-ligne-doc").length, document.querySelectorAll(".lib-vignette").length]);

    // The board scrolled down 40 px a frame, then back to the top.
    await page.evaluate(() => {
      let p: HTMLElement | null = document.querySelector(".lib-page");
      while (p && !/(auto|scroll)/.test(getComputedStyle(p).overflowY)) p = p.parentElement;
      (window as unknown as { defileur: Element }).defileur = p ?? document.scrollingElement!;
    });
    const [defile, filDefile] = await tempsDuFil(page, () =>
      profile(page, "defilement", () => avecTravailDesImages(navigateur, page, () => imagesDuGeste(page, "window.defileur.scrollTop += 40;", 90))),
    );
    await page.evaluate(() => ((window as unknown as { defileur: Element }).defileur.scrollTop = 0));
    await page.waitForTimeout(300);

    // A document line of the second card (the first holds none) dragged across the board, over the other cards.
    const ligne = page.locator(".lib-groupe").nth(1).locator(".lib-ligne-doc a").first();
    await ligne.scrollIntoViewIfNeeded();
    const b = (await ligne.boundingBox())!;
    await presser(page, { x: b.x + 10, y: b.y + 5 }, { x: b.x + 20, y: b.y + 15 });
    const [glisse, filGlisse] = await tempsDuFil(page, () =>
      profile(page, "glisser", () => mouvementsMesures(navigateur, page, { x: b.x + 20, y: b.y + 15 }, { x: 9, y: 5 })),
    );
    // Let go over nothing: Escape first, so that no move is written.
    await page.keyboard.press("Escape");
    await page.mouse.up();
    console.log(`page de la matière, ${CHAPITRES} groupes et ${DOCUMENTS} documents (Chromium, hôte réel) : dessinée en ${ms(premiere)} la première fois, ${ms(seconde)} ensuite (objectif < 300 ms)`);
    console.log(`  ${decrireFil(filPremiere)} la première fois ; ${decrireFil(filSeconde)} ensuite`);
    console.log(`  dessinés : ${dessins[0]} encadrés, ${dessins[1]} lignes, ${dessins[2]} vignettes`);
    console.log(`glisser une ligne sur le tableau : ${decrireImagesEtTravail(glisse)} (objectif < 16 ms)`);
    console.log(`  ${decrireFil(filGlisse)}`);
    console.log(`faire défiler le tableau (40 px par image) : ${decrireImagesEtTravail(defile)}`);
    console.log(`  ${decrireFil(filDefile)}`);
    await f.contexte.close();
  } finally {
    await navigateur.close();
    await hote.arreter();
  }
}

async function archive(): Promise<void> {
  const t0 = "2026-01-01T00:00:00.000Z";
  await localDB.put("academic_years", { id: "y", label: "DFGSM2", position: 0, updated_at: t0, deleted_at: null });
  await localDB.put("semesters", { id: "s", year_id: "y", label: "S1", position: 0, updated_at: t0, deleted_at: null });
  const octets = new Uint8Array(200 * 1024);
  for (let i = 0; i < octets.length; i++) octets[i] = (i * 31) & 0xff;
  const entrees: Record<string, Uint8Array> = {};
  for (let i = 0; i < PDFS; i++) entrees[`Cours S1/Matière ${i % 5}/Groupe ${i % 4}/Poly ${i}.pdf`] = octets;
  const zip = zipSync(entrees, { level: 1 });
  let t = performance.now();
  const plan = planDepuisArchive(zip, "Cours S1.zip");
  console.log(`archive de ${PDFS} PDF (${(zip.length / 1e6).toFixed(1)} Mo) lue en plan : ${ms(performance.now() - t)} (objectif < 1 s)`);

  t = performance.now();
  for (let i = 0; i < PDFS; i++) await vaultWrite(`Essai/brut/${i}.pdf`, octets);
  const brut = performance.now() - t;
  t = performance.now();
  await importerPlan(plan, "s");
  await flushLocalWrites();
  const importe = performance.now() - t;
  console.log(
    `import du plan : ${ms(importe)}, écriture des mêmes octets seule : ${ms(brut)}, rapport ${(importe / brut).toFixed(2)} (objectif ≤ 2)`,
  );
}

export async function main(): Promise<void> {
  try {
    await tableau();
    await ouvrir("Coffre bibliothèque");
    await archive();
  } finally {
    await harness.close();
  }
}
