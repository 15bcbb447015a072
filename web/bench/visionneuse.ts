// How fast the document viewer is against the real host: the 300-page
// handout's first page drawn, a steady scroll from page 1 to page 300 with
// the longest frame, and one dense scanned A4 page (2,480 × 3,508, fifty
// lines) rendered, stretched and recognised, with the engine's start-up.
// Beside the scroll's frames, the main thread's own work in each of them.
// Prints figures; it is not a test. Goals: first page under 1 s, no frame
// over 50 ms, recognition under 6 s, the engine started under 1 s.
// With VEROLUNE_PROFIL=<folder>, each phase's CPU profile is written there.
// VEROLUNE_ETAPES=premiere,defilement,reconnaissance runs only those phases
// (the scroll takes minutes on a loaded machine).
import type { Browser, Page } from "playwright-core";
import { lancerHarnais, type Harnais } from "../tests/browser/harnais";
import { ecrireCoffre, ouvrirDocument, profilDeLecture } from "../tests/browser/lecture";
import { lancerNavigateur } from "../tests/browser/navigateur";
import { pdfLong, pdfScanneDense } from "../tests/unit/documents";
import { avecTravailDesImages } from "./images";
import { profile } from "./profil";

const ms = (x: number) => `${Math.round(x)} ms`;
const ETAPES = new Set((process.env.VEROLUNE_ETAPES ?? "premiere,defilement,reconnaissance").split(","));

export async function main() {
  const [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  try {
    const documents = [
      { id: "banc-long", title: "Polycopié de 300 pages", fichier: "Cours/Banc/long.pdf", octets: await pdfLong(300, 24_000) },
      { id: "banc-dense", title: "Page scannée dense", fichier: "Cours/Banc/dense.pdf", octets: await pdfScanneDense() },
    ];
    const coffre = ecrireCoffre(harnais, "Coffre banc", documents);
    const f = await profilDeLecture(navigateur, harnais, coffre, documents);
    const { page } = f;
    page.on("crash", () => console.error("page crashed"));
    const journal: string[] = [];
    page.on("console", (m) => journal.push(m.text()));

    console.error("étape: profil prêt");
    console.log("Visionneuse (hôte réel, Chromium)");
    if (ETAPES.has("premiere") || ETAPES.has("defilement")) await premiereEtDefilement(navigateur, page, harnais.origine);
    if (ETAPES.has("reconnaissance")) await reconnaissance(page, harnais, journal);
    await f.contexte.close();
  } finally {
    await navigateur.close();
    await harnais.arreter();
  }
}

async function premiereEtDefilement(navigateur: Browser, page: Page, origine: string) {
  // First page: from the viewer's first box to page 1's bitmap drawn.
  const premiere = await profile(page, "premiere-page", async () => {
    await page.goto(`${origine}/?fenetre=atelier&doc=banc-long`);
    return page.evaluate(
      () =>
        new Promise<number>((fini) => {
          let debut = 0;
          const voir = () => {
            const boite = document.querySelector('.at-page[data-page="1"]');
            if (!debut && (boite || document.querySelector(".at-ouverture"))) debut = performance.now();
            const dessinee = boite && (boite.querySelector("canvas")?.width ?? 0) > 0 && !boite.querySelector(".at-page-attente");
            if (debut && dessinee) fini(performance.now() - debut);
            else requestAnimationFrame(voir);
          };
          voir();
        }),
    );
  });

  console.error("étape: première page", premiere);
  console.log(`  première page du PDF de 300 pages : ${ms(premiere)} (objectif < 1000 ms)`);
  if (!ETAPES.has("defilement")) return;
  // Steady scroll: 120 px per frame down to the last page, the longest frame
  // kept. Beside the time between frames, the main thread's own work in each
  // frame, from a light trace: a late frame with little work waited on
  // something else (the compositor, another process on the core).
  const defiler = () =>
    page.evaluate(
      () =>
        new Promise<{ images: number; pire: number; secondes: number; mediane: number; p95: number; lentes: number }>((fini) => {
          const zone = document.querySelector<HTMLElement>(".at-defilement")!;
          const derniere = document.querySelector<HTMLElement>('.at-page[data-page="300"]')!;
          let avant = performance.now();
          const debut = avant;
          let pire = 0;
          let images = 0;
          const durees: number[] = [];
          const pas = () => {
            const t = performance.now();
            pire = Math.max(pire, t - avant);
            durees.push(t - avant);
            avant = t;
            images++;
            zone.scrollTop += 120;
            const arrivee = derniere.getBoundingClientRect().top <= zone.getBoundingClientRect().bottom;
            if (arrivee || zone.scrollTop + zone.clientHeight >= zone.scrollHeight) {
              durees.sort((a, b) => a - b);
              const rang = (q: number) => durees[Math.min(durees.length - 1, Math.floor(q * durees.length))];
              fini({ images, pire, secondes: (t - debut) / 1000, mediane: rang(0.5), p95: rang(0.95), lentes: durees.filter((d) => d > 50).length });
            } else requestAnimationFrame(pas);
          };
          requestAnimationFrame(pas);
        }),
    );
  const { valeur: defilement, travail } = await avecTravailDesImages(navigateur, page, () => profile(page, "defilement", defiler));

  console.log(
    `  défilement jusqu'à la page 300 : ${defilement.images} images en ${defilement.secondes.toFixed(1)} s, pire image ${ms(defilement.pire)} (objectif ≤ 50 ms) ; ` +
      `médiane ${ms(defilement.mediane)}, 95 % sous ${ms(defilement.p95)}, ${defilement.lentes} au-delà de 50 ms`,
  );
  if (travail.length > 0) {
    const tri = [...travail].sort((a, b) => a - b);
    const rang = (q: number) => tri[Math.min(tri.length - 1, Math.floor(q * tri.length))];
    console.log(
      `  travail du fil principal par image pendant ce défilement : médiane ${ms(rang(0.5))}, 95 % sous ${ms(rang(0.95))}, pire ${ms(tri[tri.length - 1])}, ` +
        `${tri.filter((t) => t > 50).length} au-delà de 50 ms`,
    );
  }
}

async function reconnaissance(page: Page, harnais: Harnais, journal: string[]) {
  // Recognition: the viewer reports the scanned page empty and recognises it by itself.
  const debut = Date.now();
  const moments: [number, string][] = [];
  page.on("console", (m) => moments.push([Date.now() - debut, m.text()]));
  await profile(page, "reconnaissance", async () => {
    await ouvrirDocument(page, harnais, "banc-dense");
    await page.locator(".textLayer span").first().waitFor({ timeout: 120_000 });
  });
  const fenetreAuxMots = Date.now() - debut;
  for (const [t, l] of moments) if (/\[ocr\]/.test(l)) console.error(`  ${t} ms : ${l}`);
  const moteur = journal.map((l) => /moteur prêt en (\d+) ms/.exec(l)).find(Boolean);
  const reconnue = journal.map((l) => /page 1 : (\d+) mots en (\d+) ms( \(.*\))?/.exec(l)).find(Boolean);

  console.log(`  moteur de reconnaissance démarré avec ses données : ${moteur ? `${moteur[1]} ms` : "?"} (objectif < 1000 ms)`);
  console.log(
    `  page A4 dense rendue, étirée, reconnue : ${reconnue ? `${reconnue[2]} ms, ${reconnue[1]} mots${reconnue[3] ?? ""}` : "?"} (objectif < 6000 ms, moteur compris)`,
  );
  console.log(`  de l'ouverture de la fenêtre aux mots posés sur la page : ${ms(fenetreAuxMots)}`);
}
