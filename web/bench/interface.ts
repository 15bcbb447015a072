// How fast the frame's shared pieces are at real size: a search keystroke
// over 20,000 documents, and typesetting 1,000 note faces holding two
// formulas each. Prints figures; it is not a test. Goals: a keystroke's
// search under 16 ms, the faces under 200 ms.
import { renderMath } from "../src/lib/renderMath";
import { rechercher, type LecteurTables } from "../src/lib/search/recherche";

const DOCUMENTS = 20_000;
const FACES = 1_000;
const ms = (x: number) => `${x.toFixed(1)} ms`;

function mediane(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const MATIERES = ["Cardiologie", "Pneumologie", "Néphrologie", "Hématologie", "Endocrinologie", "Gastro-entérologie", "Neurologie", "Pédiatrie"];

function bibliotheque(): Record<string, Record<string, unknown>[]> {
  const t: Record<string, Record<string, unknown>[]> = {
    academic_years: [{ id: "y1", label: "DFGSM2" }, { id: "y2", label: "DFGSM3" }],
    semesters: [],
    subjects: [],
    chapters: [],
    documents: [],
  };
  for (let s = 0; s < 4; s++) t.semesters.push({ id: `s${s}`, label: `S${s + 1}`, year_id: `y${(s % 2) + 1}` });
  MATIERES.forEach((nom, i) => t.subjects.push({ id: `m${i}`, name: nom, semester_id: `s${i % 4}` }));
  for (let c = 0; c < 400; c++) t.chapters.push({ id: `c${c}`, name: `Chapitre ${c} : ${MATIERES[c % 8]}`, subject_id: `m${c % 8}` });
  for (let d = 0; d < DOCUMENTS; d++) {
    t.documents.push({
      id: `d${d}`,
      title: `${MATIERES[d % 8]} – cours n° ${d} : sémiologie et prise en charge`,
      chapter_id: d % 5 === 0 ? null : `c${d % 400}`,
      subject_id: `m${d % 8}`,
    });
  }
  return t;
}

async function main() {
  const tables = bibliotheque();
  // The store hands out a fresh array of its rows at every read.
  const lire: LecteurTables = async (nom) => Array.from(tables[nom] ?? []);
  const frappes = ["ca", "car", "card", "cardi", "cardio", "sé", "sém", "sémio", "pr", "pri", "prise", "zz", "n° 1999"];
  for (let i = 0; i < 3; i++) for (const q of frappes) await rechercher(q, 20, lire);
  const temps: number[] = [];
  for (let tour = 0; tour < 5; tour++) {
    for (const q of frappes) {
      const t0 = performance.now();
      await rechercher(q, 20, lire);
      temps.push(performance.now() - t0);
    }
  }
  const pire = Math.max(...temps);
  console.log(`search, ${DOCUMENTS} documents: median keystroke ${ms(mediane(temps))}, worst ${ms(pire)} (goal < 16 ms)`);

  const faces = Array.from(
    { length: FACES },
    (_, i) => `<p>Loi ${i} : $Q_{${i}} = VES \\times FC$ et, en bloc, $$R = \\frac{8 \\eta L}{\\pi r^{${(i % 4) + 2}}}$$</p>`,
  );
  for (let i = 0; i < 100; i++) renderMath(faces[i]);
  const mesures: number[] = [];
  for (let tour = 0; tour < 5; tour++) {
    const t0 = performance.now();
    for (const f of faces) renderMath(f);
    mesures.push(performance.now() - t0);
  }
  console.log(`renderMath, ${FACES} faces of two formulas: median ${ms(mediane(mesures))} (goal < 200 ms)`);
}

export { main };
