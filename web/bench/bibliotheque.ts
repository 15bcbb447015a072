// The library over the real host (the stdio harness over scratch vaults):
// the subject page of 40 chapters and 2,000 documents drawn in a page (goal
// under 300 ms) and the page drawn again after a drop, with the drop rule
// and target search of one drag frame (goal under 16 ms); a zip of 200 PDFs
// planned (goal under 1 s) and imported (goal within twice the time of
// writing the same bytes with vaultWrite alone). Prints figures; it is not
// a test.
import { dom, harness } from "./hoteDecks";
import "./pageComplete";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { zipSync } from "fflate";
import { flushLocalWrites, initLocalDB, localDB, withBulkWrites } from "../src/lib/localdb";
import { vaultWrite } from "../src/lib/bridge";
import { importerPlan, planDepuisArchive } from "../src/lib/library/importCours";
import { regleDeDepot } from "../src/lib/library/tableau";
import { LibrarySubjectGroupes } from "../src/library/Matiere";

const CHAPITRES = 40;
const DOCUMENTS = 2000;
const PDFS = 200;
const ms = (t: number) => `${t.toFixed(1)} ms`;

async function ouvrir(nom: string): Promise<void> {
  dom.window.localStorage.setItem("tressin.vaultRoot", harness.folder(nom));
  if ((await initLocalDB()).status !== "ready") throw new Error("le coffre ne s'ouvre pas");
}

async function attendre(test: () => boolean, limite = 20_000): Promise<void> {
  const fin = performance.now() + limite;
  while (!test()) {
    if (performance.now() > fin) throw new Error("la page ne s'est pas dessinée");
    await new Promise((r) => setTimeout(r, 0));
  }
}

async function tableau(): Promise<void> {
  const t0 = "2026-01-01T00:00:00.000Z";
  await withBulkWrites(async () => {
    await localDB.put("academic_years", { id: "y", label: "DFGSM2", position: 0, updated_at: t0, deleted_at: null });
    await localDB.put("semesters", { id: "s", year_id: "y", label: "S1", position: 0, updated_at: t0, deleted_at: null });
    await localDB.put("subjects", { id: "m", semester_id: "s", name: "Cardiologie", position: 0, updated_at: t0, deleted_at: null });
    for (let c = 0; c < CHAPITRES; c++) await localDB.put("chapters", { id: `c${c}`, subject_id: "m", name: `Chapitre ${c}`, position: c, updated_at: t0, deleted_at: null });
    for (let d = 0; d < DOCUMENTS; d++) {
      await localDB.put("documents", {
        id: `d${d}`, title: `Poly ${d}`, subject_id: "m", chapter_id: d % 10 === 0 ? null : `c${d % CHAPITRES}`, kind: "pdf", position: d,
        ocr: "none", imported_at: t0, updated_at: t0, deleted_at: null,
      });
    }
  });
  await flushLocalWrites();

  const racine = dom.window.document.createElement("div");
  dom.window.document.body.appendChild(racine);
  const lignes = () => racine.querySelectorAll(".bib-ligne-doc").length + racine.querySelectorAll(".bib-vignette").length;
  const root = createRoot(racine);
  const page = createElement(
    MemoryRouter,
    { initialEntries: ["/library/matiere/m"], future: { v7_startTransition: false, v7_relativeSplatPath: true } },
    createElement(Routes, null, createElement(Route, { path: "/library/matiere/:subjectId", element: createElement(LibrarySubjectGroupes) })),
  );
  let t = performance.now();
  flushSync(() => root.render(page));
  const rendu = performance.now() - t;
  await attendre(() => !!racine.querySelector(".bib-groupe"));
  const cartes = performance.now() - t;
  await attendre(() => lignes() === DOCUMENTS);
  const tout = performance.now() - t;
  console.log(
    `page de la matière, ${CHAPITRES} groupes et ${DOCUMENTS} documents : premier rendu ${ms(rendu)}, du premier groupe à toutes les lignes ${ms(tout - cartes)} (objectif < 300 ms); attente des lectures en cache ${ms(cartes)}`,
  );

  // One drag frame's work: the rule for the item under the pointer, over the whole board.
  const docsParChapitre = new Map<string, string[]>();
  for (let d = 0; d < DOCUMENTS; d++) if (d % 10 !== 0) docsParChapitre.set(`c${d % CHAPITRES}`, [...(docsParChapitre.get(`c${d % CHAPITRES}`) ?? []), `d${d}`]);
  const etat = { chapitres: Array.from({ length: CHAPITRES }, (_, c) => `c${c}`), docsParChapitre, libres: [] as string[] };
  t = performance.now();
  const TOURS = 200;
  for (let i = 0; i < TOURS; i++) regleDeDepot({ type: "doc", docId: "d1", chapterId: "c1" }, { type: "doc", docId: `d${41 + (i % 40) * 40}`, chapterId: "c1" }, etat);
  console.log(`règle de dépôt d'une image de glisser : ${ms((performance.now() - t) / TOURS)} (objectif < 16 ms)`);

  // A drop that moves a document: the page drawn again with the new list.
  t = performance.now();
  await localDB.put("documents", { ...localDB.getSync("documents", "d1")!, chapter_id: "c2", updated_at: "2026-01-02T00:00:00.000Z" });
  dom.window.dispatchEvent(new dom.window.Event("verolune:change"));
  await attendre(() => !!racine.querySelector(".bib-groupe") && lignes() === DOCUMENTS);
  console.log(`page redessinée après un dépôt : ${ms(performance.now() - t)}`);
  root.unmount();
}

async function archive(): Promise<void> {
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
    await ouvrir("Coffre bibliothèque");
    await tableau();
    await archive();
  } finally {
    await harness.close();
  }
}
