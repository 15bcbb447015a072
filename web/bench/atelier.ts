// The workshop's files: the annotated PDF of a 300-page handout carrying
// 1,000 annotations (goal under 3 s), a projection pass over 500 documents
// that changed nothing (goal under 50 ms), and a package of 50 mistakes with
// their captures (goal under 1 s).
import { createAnnote, dessinerPdfAnnote } from "../src/lib/library/annote";
import type { AnnotationVue, ErreurVue } from "../src/lib/library/carnet";
import { createPaquets } from "../src/lib/library/paquet";
import { pdfLong } from "../tests/unit/documents";
import { imagePng } from "../tests/browser/semer";

const ms = (t: number) => `${(performance.now() - t).toFixed(1)} ms`;

function annotations(n: number, pages: number): AnnotationVue[] {
  const out: AnnotationVue[] = [];
  for (let i = 0; i < n; i++) {
    const page = (i % pages) + 1;
    const base = { id: `a${i}`, documentId: "doc", page, texte: null, intention: null, creeLe: "2026-01-01T00:00:00.000Z" };
    switch (i % 4) {
      case 0:
        out.push({ ...base, kind: "surlignage", couleur: "#FDE68A", geometrie: { rects: [{ x: 10, y: 10 + (i % 50), l: 60, h: 2 }] }, texte: i % 8 === 0 ? "Un passage surligné" : null });
        break;
      case 1:
        out.push({ ...base, kind: "trace", couleur: "#185452", geometrie: { traits: [Array.from({ length: 40 }, (_, k) => ({ x: 10 + k, y: 50 + (k % 5) }))], epaisseur: 2 } });
        break;
      case 2:
        out.push({ ...base, kind: "postit", couleur: "#FEF3C7", geometrie: { boite: { x: 60, y: 70, l: 22, h: 8 } }, texte: "Revoir ce point avant le partiel, avec le TD corrigé" });
        break;
      default:
        out.push({ ...base, kind: "remarque", couleur: "#EDE9FE", geometrie: { rects: [{ x: 12, y: 30, l: 30, h: 2 }], extrait: "le passage cité" }, texte: "Pourquoi cette valeur ?" });
    }
  }
  return out;
}

function erreur(i: number): ErreurVue {
  return {
    id: `erreur-${String(i).padStart(4, "0")}`,
    documentId: "doc",
    documentTitre: "Cardio",
    page: (i % 30) + 1,
    subjectId: null,
    chapterId: null,
    titre: `Erreur ${i}`,
    texte: "Ce qu'il fallait retenir, en deux phrases. La seconde précise le piège.",
    extrait: "Le passage du cours qui portait la réponse",
    avecImage: true,
    imageR2Key: null,
    statut: i % 3 === 0 ? "archive" : "a_voir",
    creeLe: "2026-01-01T00:00:00.000Z",
    majLe: "2026-01-01T00:00:00.000Z",
  };
}

export async function main(): Promise<void> {
  console.log("Atelier : PDF annoté, projection, paquet");
  const source = await pdfLong(300);
  const liste = annotations(1000, 300);
  const t0 = performance.now();
  const pdf = await dessinerPdfAnnote(source, { titre: "Cardio", annotations: liste, erreurs: [erreur(1), erreur(2)], libelle: () => "Important" });
  console.log(`  PDF annoté (300 pages, 1 000 annotations) : ${ms(t0)} (${(pdf.byteLength / 1024).toFixed(0)} Kio), objectif < 3 000 ms`);

  // 500 documents whose signatures match what was last written.
  const documents = Array.from({ length: 500 }, (_, i) => ({ id: `d${i}`, title: `Poly ${i}`, kind: "pdf", deleted_at: null, size_bytes: 1000 }));
  const notes = documents.flatMap((d, i) =>
    Array.from({ length: 4 }, (_, k) => ({ id: `n${i}-${k}`, document_id: d.id, updated_at: "2026-01-01T00:00:00.000Z", deleted_at: null })),
  );
  const chemins = Object.fromEntries(documents.map((d) => [d.id, `Cours/M/C/${d.title}/${d.title}.pdf`]));
  const projection: Record<string, unknown> = {};
  const lignes: Record<string, Record<string, unknown>[]> = { documents, doc_annotations: notes, mistakes: [] };
  const annote = createAnnote({
    docFiles: async () => chemins,
    lignes: (t) => lignes[t] ?? [],
    lireProjection: async () => projection,
    changerProjection: async (f) => void f(projection),
    adoptionPermise: () => true,
    ecrire: async () => undefined,
    retirer: async () => undefined,
    lire: async () => source,
    carnet: { listerAnnotations: () => [], listerErreurs: () => [], libelleType: () => "" } as never,
    journal: () => undefined,
  });
  for (const d of documents) projection[d.id] = { rel: `Cours/M/C/${d.title}/Annoté — ${d.title}.pdf`, sig: annote.signatureAnnotations(d.id, d.title) };
  await annote.projeterPdfAnnotes();
  const t1 = performance.now();
  const r = await annote.projeterPdfAnnotes();
  console.log(`  Passe de projection sans changement (500 documents) : ${ms(t1)} (${r.ecrits} écrit), objectif < 50 ms`);

  const capture = new Blob([imagePng(900, 300, [230, 240, 250])], { type: "image/png" });
  const erreurs = Array.from({ length: 50 }, (_, i) => erreur(i));
  let taille = 0;
  const paquets = createPaquets({
    docFiles: async () => ({ doc: "Cours/M/C/Cardio/Cardio.pdf" }),
    ecrire: async (_rel, o) => void (taille = o.byteLength),
    retirer: async () => undefined,
    titre: () => "Cardio",
    carnet: () =>
      ({
        listerErreurs: () => erreurs,
        listerAnnotations: () => liste.slice(0, 100),
        listerPieces: () => [],
        lireFichierCarnet: async () => capture,
        libelleType: () => "Remarque",
      }) as never,
    journal: (l, e) => console.error(l, e),
  });
  const t2 = performance.now();
  await paquets.ecrirePaquet("doc");
  console.log(`  Paquet de 50 erreurs avec captures : ${ms(t2)} (${(taille / 1024).toFixed(0)} Kio), objectif < 1 000 ms`);
}
