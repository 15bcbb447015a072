// How fast a year's calendar file imports and the home page's analysis
// runs. A generated .ics of 5,000 events (4,000 single ones and 100 weekly
// rules of 10 copies, titles with CM, TD, TP, exams and subjects) is
// imported into a new vault through the real host (stdio harness) up to the
// last database write, then once more (all duplicates); then the analysis
// runs over 200,000 review logs and 50,000 cards. Prints figures; it is not
// a test. Goals: first import under 1.5 s with one change notification,
// re-import under 300 ms, analysis under 150 ms.
import "./hoteReel";
import { brancher } from "./hoteReel";
import { startHarness } from "../tests/support/harness";
import { api } from "../src/lib/api";
import { CHANGE_EVENT, flushLocalWrites, initLocalDB, localDB, localUpsert, withBulkWrites } from "../src/lib/localdb";
import { listeDesMatieres } from "../src/lib/library/matieres";
import { lireIcs } from "../src/lib/planning/ics";
import { creerTypesDeBase, importerCalendrier, trierImportIcs } from "../src/lib/planning/importCalendrier";
import { chargerAnalyse } from "../src/lib/planning/statistiques";

const MATIERES = ["Anatomie", "Physiologie", "Biochimie", "Histologie", "Génétique", "Pharmacologie", "Sémiologie", "Immunologie"];
const GENRES = ["CM", "TD", "TP", "ED", "Cours magistral", "Partiel", "Colle", "Tutorat"];
const ms = (x: number) => `${x.toFixed(0)} ms`;

function horodatage(t: number): string {
  return new Date(t).toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");
}

function fichierIcs(): string {
  const lignes = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Faculte//Bench//FR"];
  const depart = Date.UTC(2026, 8, 1, 7, 0);
  const evenement = (i: number, debut: number, regle?: string) => {
    lignes.push(
      "BEGIN:VEVENT",
      `UID:bench-${i}`,
      `DTSTART:${horodatage(debut)}`,
      `DTEND:${horodatage(debut + 7_200_000)}`,
      `SUMMARY:${GENRES[i % GENRES.length]} ${MATIERES[i % MATIERES.length]} ${i}`,
      `LOCATION:Amphi ${i % 12}\\, bâtiment B`,
      ...(regle ? [`RRULE:${regle}`] : []),
      "END:VEVENT",
    );
  };
  for (let i = 0; i < 4000; i++) evenement(i, depart + Math.floor(i / 8) * 86_400_000 + (i % 8) * 3_600_000);
  for (let i = 0; i < 100; i++) evenement(4000 + i, depart + i * 3_600_000, "FREQ=WEEKLY;COUNT=10");
  lignes.push("END:VCALENDAR");
  return lignes.join("\r\n");
}

async function importer(fichier: Blob): Promise<{ duree: number; changements: number; message: string }> {
  let changements = 0;
  const compter = () => changements++;
  window.addEventListener(CHANGE_EVENT, compter);
  let message = "";
  const t = performance.now();
  await importerCalendrier(fichier, (m) => {
    message = m;
  });
  await flushLocalWrites();
  const duree = performance.now() - t;
  window.removeEventListener(CHANGE_EVENT, compter);
  return { duree, changements, message };
}

async function remplirRevues(): Promise<void> {
  const now = Date.now();
  await withBulkWrites(async () => {
    for (let i = 0; i < 50_000; i++) {
      await localUpsert("cards", `carte-${i}`, { id: `carte-${i}`, note_id: null, state: ["new", "learning", "review", "review"][i % 4], scheduled_days: i % 60 });
    }
    for (let i = 0; i < 200_000; i++) {
      await localUpsert("review_logs", `revue-${i}`, {
        id: `revue-${i}`,
        card_id: `carte-${i % 50_000}`,
        rating: 1 + (i % 4),
        state_before: i % 3 === 0 ? "new" : "review",
        duration_ms: 4000 + (i % 9000),
        reviewed_at: new Date(now - (i % 400) * 86_400_000 - (i % 1000) * 1000).toISOString(),
      });
    }
  });
}

export async function main(): Promise<void> {
  const harness = startHarness();
  try {
    brancher(harness.invoke);
    localStorage.setItem("tressin.vaultRoot", harness.folder("coffre-calendrier"));
    const etat = await initLocalDB();
    if (etat.status !== "ready") throw new Error(`store not ready: ${JSON.stringify(etat)}`);
    const annee = await api.createYear("DFGSM2");
    const semestre = await api.createSemester(annee.id, "S3");
    for (const m of MATIERES) await api.createSubject(semestre.id, m);
    await creerTypesDeBase((await api.listEventTypes()).types);
    await flushLocalWrites();

    const texte = fichierIcs();
    const fichier = new Blob([texte]);
    let t = performance.now();
    const lus = lireIcs(texte);
    const lecture = performance.now() - t;
    t = performance.now();
    trierImportIcs(lus, listeDesMatieres(await api.tree()), []);
    const tri = performance.now() - t;
    console.log(`fichier : ${(texte.length / 1024).toFixed(0)} Kio, ${lus.length} événements après les répétitions`);

    const premier = await importer(fichier);
    console.log(`premier import : ${ms(premier.duree)} (lecture ${ms(lecture)}, tri ${ms(tri)}), ${premier.changements} notification(s) de changement`);
    console.log(`  ${premier.message.replaceAll("\n", " / ")}`);
    const enBase = (await harness.invoke("db_query", { sql: "SELECT count(*) AS n FROM calendar_events", params: [] })) as { n: number }[];
    console.log(`  ${enBase[0].n} lignes dans la base`);
    const second = await importer(fichier);
    console.log(`second import (tout en double) : ${ms(second.duree)}, ${second.changements} notification(s) — ${second.message}`);

    await remplirRevues();
    await flushLocalWrites();
    const tours: number[] = [];
    for (let i = 0; i < 7; i++) {
      t = performance.now();
      chargerAnalyse(30);
      tours.push(performance.now() - t);
    }
    const tries = [...tours].sort((a, b) => a - b);
    console.log(
      `analyse sur ${localDB.getAllSync("review_logs").length} revues et ${localDB.getAllSync("cards").length} cartes : première ${ms(tours[0])}, médiane ${ms(tries[3])}`,
    );
  } finally {
    await harness.close();
  }
}
