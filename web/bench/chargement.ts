// How long a window's store takes to become ready over a large vault, how
// much memory the copy of every row takes, and how long a bulk write of
// 10,000 rows takes — against the real host through the stdio harness.
// Prints figures; it is not a test. Goal: "ready" in under 2 s.
import { createBridge } from "../src/lib/bridge";
import { createSqliteBackend, upsertStatement } from "../src/lib/localdb/backend";
import { createLocalStore } from "../src/lib/localdb/store";
import { startHarness } from "../tests/support/harness";

const CARTES = Number(process.env.BENCH_CARTES ?? 50_000);
const JOURNAUX = Number(process.env.BENCH_JOURNAUX ?? 200_000);
const MASSE = 10_000;
const TOURS = 3;

function installerStockage(racine: string) {
  const m = new Map([["tressin.vaultRoot", racine]]);
  (globalThis as any).localStorage = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => m.set(k, v) };
}

const iso = (ms: number) => new Date(ms).toISOString();
const mo = (octets: number) => `${(octets / 1048576).toFixed(1)} Mo`;
const s = (ms: number) => `${(ms / 1000).toFixed(3)} s`;

function tas(): number {
  const gc = (globalThis as { gc?: () => void }).gc;
  if (gc) {
    gc();
    gc();
  }
  return process.memoryUsage().heapUsed;
}

export async function main(): Promise<void> {
  const harness = startHarness();
  try {
    const bridge = createBridge(harness.invoke);
    const racine = harness.folder("coffre-bench");
    await bridge.openVault(racine);
    await createSqliteBackend(bridge).open();

    // A vault of the size a student reaches after a few years.
    const t0 = performance.now();
    const base = Date.parse("2024-09-01T08:00:00.000Z");
    const lots: ReturnType<typeof upsertStatement>[][] = [];
    let lot: ReturnType<typeof upsertStatement>[] = [];
    const pousser = (table: string, row: Record<string, unknown>) => {
      lot.push(upsertStatement(table, row));
      if (lot.length === 5000) {
        lots.push(lot);
        lot = [];
      }
    };
    const decks = 50;
    const notes = CARTES / 2;
    for (let d = 0; d < decks; d++) pousser("decks", { id: `deck-${d}`, name: `Deck ${d}`, position: d, is_dynamic: false, created_at: iso(base), updated_at: iso(base) });
    for (let n = 0; n < notes; n++) {
      pousser("notes", {
        id: `note-${n}`, deck_id: `deck-${n % decks}`, type: "basic_reversed", ai_generated: false,
        fields: { front: `<p>Question ${n} : quel est le mécanisme de l'insuffisance rénale aiguë fonctionnelle ?</p>`, back: `<p>Réponse ${n} : hypoperfusion rénale, urée/créatinine élevé.</p>`, tags: ["nephro", "ecn"] },
        created_at: iso(base + n), updated_at: iso(base + n),
      });
    }
    for (let c = 0; c < CARTES; c++) {
      pousser("cards", {
        id: `carte-${c}`, note_id: `note-${c >> 1}`, template_index: c & 1, state: c % 5 === 0 ? "new" : "review",
        due: iso(base + c * 60_000), stability: 12.5 + (c % 40), difficulty: 5.1 + (c % 4), elapsed_days: c % 30,
        scheduled_days: c % 45, reps: c % 12, lapses: c % 3, last_review: iso(base + c * 30_000),
        is_leech: false, suspended: c % 97 === 0, created_at: iso(base + c), updated_at: iso(base + c),
      });
    }
    for (let r = 0; r < JOURNAUX; r++) {
      pousser("review_logs", {
        id: `log-${r}`, card_id: `carte-${r % CARTES}`, rating: (r % 4) + 1, state_before: "review",
        stability: 10.25 + (r % 50), difficulty: 4.75 + (r % 5), elapsed_days: r % 20, scheduled_days: r % 30,
        duration_ms: 4000 + (r % 9000), reviewed_at: iso(base + r * 45_000), updated_at: iso(base + r * 45_000),
      });
    }
    if (lot.length) lots.push(lot);
    for (const l of lots) await bridge.dbBatch(l);
    console.log(`coffre rempli : ${decks} decks, ${notes} notes, ${CARTES} cartes, ${JOURNAUX} journaux de révision en ${s(performance.now() - t0)}`);

    installerStockage(racine);
    const avant = tas();
    for (let tour = 1; tour <= TOURS; tour++) {
      const store = createLocalStore({ bridge, cible: new EventTarget() });
      const debut = performance.now();
      const etat = await store.initLocalDB();
      const duree = performance.now() - debut;
      if (etat.status !== "ready") throw new Error(`initLocalDB : ${JSON.stringify(etat)}`);
      // The store of this round is the only one alive: the previous one is garbage.
      const apres = tas();
      const lignes = ["decks", "notes", "cards", "review_logs"].reduce((n, t) => n + store.localDB.getAllSync(t).length, 0);
      console.log(`tour ${tour} : initLocalDB → ready en ${s(duree)}, ${lignes} lignes en mémoire, tas ${mo(apres - avant)} de plus`);

      if (tour === 1) {
        const b = createSqliteBackend(bridge);
        let t = performance.now();
        await bridge.openVault(racine);
        const ouvrir = performance.now() - t;
        t = performance.now();
        await b.open();
        const schema = performance.now() - t;
        t = performance.now();
        await b.loadAll();
        console.log(`  dont vault_open ${s(ouvrir)}, schéma ${s(schema)}, chargement des lignes ${s(performance.now() - t)}`);
      }

      if (tour === TOURS) {
        const d = performance.now();
        await store.withBulkWrites(async () => {
          for (let i = 0; i < MASSE; i++) {
            await store.writeRow("cards", `carte-${i}`, { state: "review", reps: 20, due: iso(base + 86_400_000 * 30) });
          }
        });
        const ecrit = performance.now() - d;
        console.log(`écriture en masse de ${MASSE} lignes (${Math.ceil(MASSE / 500)} transactions) : ${s(ecrit)}`);
        if (store.localWriteError()) console.log(`  erreur : ${store.localWriteError()}`);
      }
    }
    if (!(globalThis as { gc?: unknown }).gc) console.log("(mémoire approximative : lancer node avec --expose-gc)");
  } finally {
    await harness.close();
  }
}
