// How fast the J-method is over a large vault: 1,000 tracked courses (half
// of them polys with reading passes) under 3 exams. Measures the list of
// tracked courses, a plan rebuild that finds nothing to write, and the
// retention fit, first and later. Prints figures; it is not a test.
// Goals: suivisJ under 50 ms, the idle rebuild under 100 ms, the first fit
// under 50 ms, later fits under 1 ms.
import "./hoteEtude";
import { initLocalDB, localDB } from "../src/lib/localdb";
import { ajouterJours, exigencePourSequence, jourLocal, reconstruirePlanJ, suivisJ } from "../src/lib/study";
import { remplirHote, type Collection } from "./hoteEtude";

const COURS = 1_000;
const TOURS = 9;
const ms = (x: number) => `${x.toFixed(2)} ms`;

function mediane(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function vault(aujourdhui: string): Collection {
  const c: Collection = { subjects: [], chapters: [], documents: [], doc_passes: [], j_suivis: [], j_passages: [], exams: [], calendar_events: [] };
  for (let m = 0; m < 12; m++) c.subjects.push({ id: `m${m}`, name: `Matière ${m}`, color: "#336699" });
  for (let k = 0; k < 120; k++) c.chapters.push({ id: `ch${k}`, name: `Chapitre ${k}`, subject_id: `m${k % 12}` });
  c.exams.push({ id: "x1", subject_id: "m0", exam_date: ajouterJours(aujourdhui, 10) });
  c.exams.push({ id: "x2", subject_id: "m1", exam_date: ajouterJours(aujourdhui, 25) });
  c.calendar_events.push({ id: "e1", is_exam: true, subject_id: "m2", starts_at: `${ajouterJours(aujourdhui, 40)}T08:00:00.000Z` });
  for (let i = 0; i < COURS; i++) {
    const debut = ajouterJours(aujourdhui, -(i % 45));
    if (i % 2 === 0) {
      const doc = `doc${i}`;
      c.documents.push({ id: doc, title: `Poly ${i}`, subject_id: `m${i % 12}`, chapter_id: `ch${i % 120}` });
      c.j_suivis.push({ id: `s${i}`, cible_kind: "poly", cible_id: doc, label: null, subject_id: null, sequence: null });
      const n = 1 + (i % 6);
      for (let r = 1; r <= n; r++) {
        c.doc_passes.push({ id: `dp${i}-${r}`, document_id: doc, rank: r, done_at: `${ajouterJours(debut, [0, 1, 3, 7, 15, 30][r - 1])}T10:00:00.000Z`, minutes: null });
      }
    } else {
      c.j_suivis.push({ id: `s${i}`, cible_kind: i % 4 === 1 ? "chapitre" : "item", cible_id: i % 4 === 1 ? `ch${i % 120}` : null, label: `Item ${i}`, subject_id: `m${i % 12}`, sequence: i % 10 === 3 ? [0, 2, 5, 12] : null });
      c.j_passages.push({ id: `jp${i}-1`, suivi_id: `s${i}`, rank: 1, done_on: debut, ressenti: null });
      if (i % 3 === 0) c.j_passages.push({ id: `jp${i}-2`, suivi_id: `s${i}`, rank: 2, done_on: ajouterJours(debut, 1), ressenti: "facile" });
    }
  }
  return c;
}

export async function main(): Promise<void> {
  const aujourdhui = jourLocal();
  remplirHote(vault(aujourdhui));
  const statut = await initLocalDB();
  if (statut.status !== "ready") throw new Error(`store not ready: ${JSON.stringify(statut)}`);
  remplirHote({});
  console.log(`coffre : ${COURS} cours suivis (${localDB.getAllSync("doc_passes").length} passages de polys), 3 examens`);

  const listes: number[] = [];
  for (let i = 0; i < TOURS; i++) {
    const t = performance.now();
    suivisJ(aujourdhui);
    listes.push(performance.now() - t);
  }
  console.log(`suivisJ : médiane ${ms(mediane(listes))}, pire ${ms(Math.max(...listes))} (objectif < 50 ms)`);

  const t0 = performance.now();
  const ecrits = await reconstruirePlanJ(aujourdhui);
  console.log(`reconstruirePlanJ, premier (${ecrits} éléments écrits) : ${ms(performance.now() - t0)}`);
  const rebuilds: number[] = [];
  for (let i = 0; i < TOURS; i++) {
    const t = performance.now();
    const n = await reconstruirePlanJ(aujourdhui);
    rebuilds.push(performance.now() - t);
    if (n !== 0) throw new Error(`a rebuild with nothing to change wrote ${n} items`);
  }
  console.log(`reconstruirePlanJ sans rien à écrire : médiane ${ms(mediane(rebuilds))}, pire ${ms(Math.max(...rebuilds))} (objectif < 100 ms)`);

  const t1 = performance.now();
  exigencePourSequence([0, 1, 3, 7, 15, 30]);
  console.log(`exigencePourSequence, première (28 simulations) : ${ms(performance.now() - t1)} (objectif < 50 ms)`);
  const fits: number[] = [];
  for (let i = 0; i < 50; i++) {
    const t = performance.now();
    exigencePourSequence([0, 1, 7, 30 + (i % 5)]);
    fits.push(performance.now() - t);
  }
  console.log(`exigencePourSequence, suivantes : médiane ${ms(mediane(fits))}, pire ${ms(Math.max(...fits))} (objectif < 1 ms)`);
}
