// Progression archives through the real host (the stdio harness over
// scratch vaults): exporting 20,000 cards with 100,000 reviews and 200
// pictures, importing the archive into an empty vault, then importing it
// again. Prints figures; it is not a test. Goals: export and import each
// under 5 s, the repeated import under 2 s.
import { appels, dom, durees, harness } from "./hoteDecks";
import { flushLocalWrites, initLocalDB, localDB, withBulkWrites } from "../src/lib/localdb";
import { poserImage } from "../src/lib/decks/images";
import { exportProgression, importerProgressionFichier } from "../src/lib/sync/progressionApp";

const CARTES = 20_000;
const REVISIONS = 100_000;
const IMAGES = 200;
const s = (ms: number) => `${(ms / 1000).toFixed(3)} s`;
const PNG = Uint8Array.from(
  atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="),
  (c) => c.charCodeAt(0),
);

async function ouvrir(nom: string): Promise<void> {
  dom.window.localStorage.setItem("tressin.vaultRoot", harness.folder(nom));
  if ((await initLocalDB()).status !== "ready") throw new Error("le coffre ne s'ouvre pas");
}

async function semer(): Promise<void> {
  const t0 = Date.UTC(2026, 0, 1);
  const iso = (ms: number) => new Date(ms).toISOString();
  await withBulkWrites(async () => {
    for (let d = 0; d < 20; d++) await localDB.put("decks", { id: `D${d}`, name: `Deck ${d}`, is_dynamic: false, position: d, updated_at: iso(t0), deleted_at: null });
    for (let i = 0; i < CARTES; i++) {
      const image = i % 100 === 0 ? ` <img data-mkey="img:schema-${(i / 100) % IMAGES}.png">` : "";
      await localDB.put("notes", { id: `N${i}`, deck_id: `D${i % 20}`, type: "basic", fields: { front: `Question ${i}${image}`, back: `Réponse ${i}` }, updated_at: iso(t0), deleted_at: null });
      await localDB.put("cards", {
        id: `C${i}`, note_id: `N${i}`, template_index: 0, state: "review", due: iso(t0 + 9 * 86_400_000), stability: 9, difficulty: 5,
        elapsed_days: 3, scheduled_days: 9, reps: 5, lapses: 0, last_review: iso(t0 + i), is_leech: false, suspended: false, updated_at: iso(t0 + i), deleted_at: null,
      });
    }
    for (let i = 0; i < REVISIONS; i++) {
      await localDB.put("review_logs", {
        id: `R${i}`, card_id: `C${i % CARTES}`, rating: 3, state_before: "review", stability: 9, difficulty: 5, elapsed_days: 3,
        scheduled_days: 9, duration_ms: 4000, reviewed_at: iso(t0 + i), updated_at: iso(t0 + i), deleted_at: null,
      });
    }
  });
  for (let i = 0; i < IMAGES; i++) await poserImage(`img:schema-${i}.png`, PNG, "image/png");
  await flushLocalWrites();
}

export async function main(): Promise<void> {
  try {
    await ouvrir("Coffre progression A");
    await semer();
    appels.clear();
    durees.clear();
    let t = performance.now();
    const r = await exportProgression();
    console.log(`export : ${r.cartes} cartes, ${r.revisions} révisions, ${r.medias} images, ${(r.fichier.octets.length / 1e6).toFixed(1)} Mo en ${s(performance.now() - t)} (objectif : moins de 5 s)`);

    await ouvrir("Coffre progression B");
    const fichier = { arrayBuffer: async () => r.fichier.octets.slice().buffer };
    t = performance.now();
    const a = await importerProgressionFichier(fichier);
    await flushLocalWrites();
    console.log(`import : ${a.bilan.cartesAjoutees} cartes, ${a.bilan.revisionsAjoutees} révisions, ${a.medias} images en ${s(performance.now() - t)} (objectif : moins de 5 s ; écritures en base comprises)`);
    t = performance.now();
    const b = await importerProgressionFichier(fichier);
    await flushLocalWrites();
    console.log(`même import une seconde fois : ${b.bilan.cartesAjoutees} carte ajoutée, ${b.bilan.cartesAvancees} avancée en ${s(performance.now() - t)} (objectif : moins de 2 s)`);
    console.log(`  attente du hôte : ${[...durees].map(([c, d]) => `${c} ${appels.get(c)} × ${s(d)}`).join(", ")}`);
  } finally {
    await harness.close();
  }
}
