// Anki packages through the real host (the stdio harness over a scratch
// vault): a package built here (10,000 notes, 12,000 cards, 40,000 answers,
// 300 pictures of 30 KB) imported, then every deck exported. Prints each
// phase; it is not a test. Goals: the import under 6 s, the export under 4 s.
import { appels, dom, durees, harness } from "./hoteDecks";
import { readFileSync } from "node:fs";
import { strToU8 } from "fflate";
import { flushLocalWrites, initLocalDB } from "../src/lib/localdb";
import { importParsedDeck } from "../src/lib/decks/importDeck";
// Read directly: the runner of the benchmarks loads no module once it has started.
import { lireApkg } from "../src/lib/decks/apkg";
import { createExportAnki } from "../src/lib/decks/anki/paquet";
import { collection11, paquet, sqlJs, type CarteAnki, type NoteAnki, type ReponseAnki } from "../tests/unit/ankiPaquets";

const NOTES = 10_000;
const RETOURNEES = 2_000;
const REPONSES = 40_000;
const IMAGES = 300;
const TAILLE_IMAGE = 30 * 1024;

const s = (ms: number) => `${(ms / 1000).toFixed(3)} s`;

// Processor time of this process and of the host, in milliseconds: far less
// swayed by the machine's load than the wall clock.
function processeur(): { page: number; hote: number } {
  const u = process.cpuUsage();
  let hote = 0;
  try {
    const champs = readFileSync(`/proc/${harness.pid}/stat`, "utf8").split(") ")[1].split(" ");
    hote = ((Number(champs[11]) + Number(champs[12])) * 1000) / 100;
  } catch {
    // no /proc here: the host's time is not shown
  }
  return { page: (u.user + u.system) / 1000, hote };
}
const depuis = (a: { page: number; hote: number }) => {
  const b = processeur();
  return `temps processeur : page ${s(b.page - a.page)}, hôte ${s(b.hote - a.hote)}`;
};

async function grosPaquet(): Promise<Uint8Array> {
  const notes: NoteAnki[] = [];
  const cartes: CarteAnki[] = [];
  for (let i = 0; i < NOTES; i++) {
    const image = i < IMAGES ? ` <img src="schema-${i}.png">` : "";
    notes.push({ id: 1_600_000_000_000 + i, mid: 1, flds: [`Question ${i}${image}`, `Réponse <b>${i}</b>`], tags: "cardio s1" });
    const type = i % 3 === 0 ? 0 : 2;
    cartes.push({ id: 1_700_000_000_000 + i, nid: 1_600_000_000_000 + i, ord: 0, type, queue: type, due: type ? 400 + (i % 60) : i, ivl: type ? 10 : 0, factor: 2500, reps: type ? 4 : 0 });
    if (i < RETOURNEES) cartes.push({ id: 1_800_000_000_000 + i, nid: 1_600_000_000_000 + i, ord: 1, type: 0, queue: 0, due: i });
  }
  const revues = cartes.filter((k) => k.type === 2);
  const reponses: ReponseAnki[] = Array.from({ length: REPONSES }, (_, j) => ({
    id: 1_650_000_000_000 + j * 60_000,
    cid: revues[j % revues.length].id,
    ease: 1 + (j % 4),
    type: j % 5 === 0 ? 0 : 1,
    time: 3000 + (j % 7) * 1000,
  }));
  const entrees: Record<string, Uint8Array> = {
    "collection.anki21": await collection11({ modeles: { 1: ["Front", "Back"] }, decks: { 2: "Gros paquet" }, notes, cartes, reponses }),
    media: strToU8(JSON.stringify(Object.fromEntries(Array.from({ length: IMAGES }, (_, i) => [String(i), `schema-${i}.png`])))),
  };
  for (let i = 0; i < IMAGES; i++) {
    const b = new Uint8Array(TAILLE_IMAGE);
    for (let j = 0; j < b.length; j++) b[j] = (j * 31 + i * 7) & 0xff;
    entrees[String(i)] = b;
  }
  return paquet(entrees);
}

export async function main(): Promise<void> {
  try {
    const racine = harness.folder("Coffre bench Anki");
    dom.window.localStorage.setItem("tressin.vaultRoot", racine);
    if ((await initLocalDB()).status !== "ready") throw new Error("le coffre ne s'ouvre pas");

    let t = performance.now();
    const apkg = await grosPaquet();
    console.log(`paquet construit : ${(apkg.length / 1024 / 1024).toFixed(1)} Mio en ${s(performance.now() - t)}`);

    appels.clear();
    durees.clear();
    let c = processeur();
    t = performance.now();
    const r = await importParsedDeck(await lireApkg({ name: "Gros paquet.apkg", arrayBuffer: async () => apkg.slice().buffer }));
    const importMs = performance.now() - t;
    await flushLocalWrites();
    console.log(
      `import : ${r.notes} notes, ${r.cards} cartes, ${r.revisions} révisions, ${r.media} images en ${s(importMs)} (objectif : moins de 6 s ; ${s(performance.now() - t)} écritures en base comprises)`,
    );
    console.log(`  attente du hôte : ${[...durees].map(([c, d]) => `${c} ${appels.get(c)} × ${s(d)}`).join(", ")}`);
    console.log(`  ${depuis(c)}`);

    appels.clear();
    durees.clear();
    const { exporterApkg } = createExportAnki({ sql: sqlJs });
    await sqlJs();
    c = processeur();
    t = performance.now();
    const e = await exporterApkg();
    console.log(
      `export : ${e.notes} notes, ${e.cartes} cartes, ${e.revisions} révisions, ${e.medias} images, ${(e.fichier.bytes.length / 1024 / 1024).toFixed(1)} Mio en ${s(performance.now() - t)} (objectif : moins de 4 s)`,
    );
    console.log(`  attente du hôte : ${[...durees].map(([c, d]) => `${c} ${appels.get(c)} × ${s(d)}`).join(", ")}`);
    console.log(`  ${depuis(c)}`);
  } finally {
    await harness.close();
  }
}
