// Course files over the real host (the stdio harness): a projection pass
// with nothing changed over 2,000 documents (goal under 30 ms), the pass
// after renaming a subject that holds 200 of them (goal under 5 s), and
// the discovery over 5,000 scanned files (goal under 500 ms).
import { mkdtempSync } from "node:fs";
import { join } from "node:path";
import { brancher } from "./fenetreHarnais";
import { createBridge } from "../src/lib/bridge";
import { api } from "../src/lib/api";
import { flushLocalWrites, initLocalDB } from "../src/lib/localdb";
import * as fichiers from "../src/lib/library/fichiers";
import * as decouverte from "../src/lib/library/decouverte";
import { adoptionPermise } from "../src/lib/sync/icloud";
import { createSqliteBackend, upsertStatement } from "../src/lib/localdb/backend";
import { startHarness } from "../tests/support/harness";

const MATIERES = 10;
const CHAPITRES = 4;
const DOCUMENTS = 2000;
const SCANNES = 5000;

const ms = (t: number) => `${(performance.now() - t).toFixed(1)} ms`;

export async function main(): Promise<void> {
  const harness = startHarness();
  try {
    const bridge = createBridge(harness.invoke);
    const racine = mkdtempSync(join(harness.scratch, "coffre-"));
    await bridge.openVault(racine);
    await createSqliteBackend(bridge).open();

    const t0 = "2025-01-01T00:00:00.000Z";
    const lignes: ReturnType<typeof upsertStatement>[] = [];
    const docFiles: Record<string, string> = {};
    lignes.push(upsertStatement("academic_years", { id: "y", label: "DFGSM2", position: 0, updated_at: t0 }));
    lignes.push(upsertStatement("semesters", { id: "s", year_id: "y", label: "S1", position: 0, updated_at: t0 }));
    for (let m = 0; m < MATIERES; m++) {
      lignes.push(upsertStatement("subjects", { id: `m${m}`, semester_id: "s", name: `Matière ${m}`, position: m, updated_at: t0 }));
      for (let c = 0; c < CHAPITRES; c++) {
        lignes.push(upsertStatement("chapters", { id: `m${m}c${c}`, subject_id: `m${m}`, name: `Chapitre ${c}`, position: c, updated_at: t0 }));
      }
    }
    const ecritures: Promise<unknown>[] = [];
    for (let d = 0; d < DOCUMENTS; d++) {
      const m = d % MATIERES;
      const c = Math.floor(d / MATIERES) % CHAPITRES;
      const titre = `Poly ${d}`;
      const rel = `Cours/DFGSM2/S1/Matière ${m}/Chapitre ${c}/${titre}/${titre}.pdf`;
      docFiles[`d${d}`] = rel;
      lignes.push(
        upsertStatement("documents", {
          id: `d${d}`, title: titre, subject_id: `m${m}`, chapter_id: `m${m}c${c}`, kind: "pdf", size_bytes: 8, position: d, updated_at: t0,
        }),
      );
      ecritures.push(bridge.vaultWriteText(rel, "%PDF-1.4"));
    }
    for (let i = DOCUMENTS; i < SCANNES; i++) ecritures.push(bridge.vaultWriteText(`Cours/Déposés/Dossier ${i % 50}/fichier ${i}.pdf`, `x${i}`));
    await Promise.all(ecritures);
    await bridge.dbBatch(lignes);
    await bridge.dbExec(`INSERT OR REPLACE INTO "_meta" ("k", "v") VALUES (?, ?)`, ["docFiles", JSON.stringify(docFiles)]);

    brancher(harness.invoke, racine);
    const etat = await initLocalDB();
    if (etat.status !== "ready") throw new Error(`magasin : ${JSON.stringify(etat)}`);
    for (let i = 0; i < 200 && !adoptionPermise().ok; i++) await new Promise((r) => setTimeout(r, 25));

    let t = performance.now();
    const sig = fichiers.signatureDuRangement();
    const premier = ms(t);
    t = performance.now();
    const TOURS = 20;
    for (let i = 0; i < TOURS; i++) if (fichiers.signatureDuRangement() !== sig) throw new Error("signature instable");
    console.log(`projection, rien de changé, ${DOCUMENTS} documents : ${((performance.now() - t) / TOURS).toFixed(1)} ms par passe (première ${premier}; objectif < 30 ms)`);

    t = performance.now();
    const rien = await fichiers.reconcileCourseFiles();
    console.log(`rangement complet sans déplacement : ${ms(t)} (${rien} déplacé)`);

    await api.renameSubject("m0", "Physiologie rénale");
    t = performance.now();
    const deplaces = await fichiers.reconcileCourseFiles();
    await fichiers.poserDossiersDeLArborescence();
    console.log(`passe après renommage d'une matière : ${deplaces} documents déplacés en ${ms(t)} (objectif < 5 s)`);

    t = performance.now();
    const trouvaille = await decouverte.rafraichirDecouverte();
    console.log(
      `découverte sur ${SCANNES} fichiers : ${ms(t)} (${trouvaille.nouveaux.length} nouveaux, ${trouvaille.doublons.length} doublons, ${trouvaille.modifies.length} modifiés; objectif < 500 ms)`,
    );
    t = performance.now();
    await decouverte.rafraichirDecouverte();
    console.log(`découverte, seconde fois : ${ms(t)}`);
    await flushLocalWrites();
  } finally {
    await harness.close();
  }
}
