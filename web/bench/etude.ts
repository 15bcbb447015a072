// How fast the study engine is over a large collection: building the study
// queue over all decks for 100,000 cards (half of them due), and answering
// 1,000 cards through the window's store, beside the raw throughput of the
// scheduler library's `next` measured in the same run.
// Prints figures; it is not a test. Goals: a full queue in under 150 ms,
// grading within 2× of raw ts-fsrs.
//
// The window's store runs over a stand-in host that holds the generated
// rows and answers every write at once, so the figures are those of the
// engine and the store, not of a disk.
import "./hoteEtude";
import { fsrs, generatorParameters, State, type Card } from "ts-fsrs";
import { initLocalDB, localDB } from "../src/lib/localdb";
import { buildStudyQueue, cardRow, fsrsForRetention, gradeCard, reviewCardLocal, settingsOfCard, toFsrsCard } from "../src/lib/study";
import { remplirHote, type Collection } from "./hoteEtude";

const CARTES = Number(process.env.BENCH_CARTES ?? 100_000);
const JOURNAUX = Number(process.env.BENCH_JOURNAUX ?? 200_000);
const REPONSES = 1_000;
const TOURS_FILE = 7;

const ms = (x: number) => `${x.toFixed(1)} ms`;
const us = (x: number) => `${(x * 1000).toFixed(2)} µs`;

function mediane(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export function collectionDeBanc(now: number): Collection {
  const iso = (t: number) => new Date(t).toISOString();
  const decks = 40;
  const notes = CARTES / 2;
  const c: Collection = { decks: [], notes: [], cards: [], review_logs: [] };
  for (let d = 0; d < decks; d++) c.decks.push({ id: `deck-${d}`, name: `Deck ${d}`, position: d, is_dynamic: false, created_at: iso(now - 400 * 86_400_000) });
  for (let n = 0; n < notes; n++) {
    c.notes.push({
      id: `note-${n}`,
      deck_id: `deck-${n % decks}`,
      type: "basic_reversed",
      fields: { front: `<p>Question ${n}</p>`, back: `<p>Réponse ${n}</p>` },
      ai_generated: false,
      created_at: iso(now - 300 * 86_400_000 + n * 1000),
    });
  }
  for (let i = 0; i < CARTES; i++) {
    const neuve = i % 5 === 0;
    // half due: even cards up to 30 days late, odd cards up to 60 days ahead
    const due = i % 2 === 0 ? now - (i % 30) * 86_400_000 - 60_000 : now + ((i % 60) + 1) * 86_400_000;
    c.cards.push({
      id: `carte-${i}`,
      note_id: `note-${i >> 1}`,
      template_index: i & 1,
      state: neuve ? "new" : "review",
      due: iso(due),
      stability: neuve ? null : 5 + (i % 40),
      difficulty: neuve ? null : 2 + (i % 8),
      elapsed_days: neuve ? 0 : 10,
      scheduled_days: neuve ? 0 : 10 + (i % 20),
      reps: neuve ? 0 : 3 + (i % 10),
      lapses: neuve ? 0 : i % 4,
      last_review: neuve ? null : iso(due - (10 + (i % 20)) * 86_400_000),
      is_leech: false,
      suspended: i % 97 === 0,
      created_at: iso(now - 200 * 86_400_000),
    });
  }
  for (let r = 0; r < JOURNAUX; r++) {
    // the last 150 answers were given this morning
    const quand = r >= JOURNAUX - 150 ? now - (JOURNAUX - r) * 60_000 : now - 2 * 86_400_000 - (JOURNAUX - r) * 120_000;
    c.review_logs.push({
      id: `log-${r}`,
      card_id: `carte-${(r * 7) % CARTES}`,
      rating: (r % 4) + 1,
      state_before: r % 6 === 0 ? "new" : "review",
      stability: 10,
      difficulty: 5,
      elapsed_days: 3,
      scheduled_days: 4,
      duration_ms: 5000,
      reviewed_at: iso(quand),
    });
  }
  return c;
}

function debitBrut(cartes: Card[], now: Date): number {
  const f = fsrs(generatorParameters({ enable_fuzz: true }));
  for (let i = 0; i < 2000; i++) f.next(cartes[i % cartes.length], now, 3);
  const n = 20_000;
  const t0 = performance.now();
  for (let i = 0; i < n; i++) f.next(cartes[i % cartes.length], now, ((i % 4) + 1) as 1 | 2 | 3 | 4);
  return (performance.now() - t0) / n;
}

export async function main(): Promise<void> {
  const now = Date.now();
  const t0 = performance.now();
  remplirHote(collectionDeBanc(now));
  const statut = await initLocalDB();
  if (statut.status !== "ready") throw new Error(`store not ready: ${JSON.stringify(statut)}`);
  remplirHote({});
  console.log(`collection : ${CARTES} cartes, ${JOURNAUX} journaux de révision, chargée en ${ms(performance.now() - t0)}`);

  // Raw scheduler throughput over review cards of the collection.
  const revision = localDB
    .getAllSync("cards")
    .filter((c) => c.state === "review")
    .slice(0, 5000)
    .map((c) => toFsrsCard(c, now));
  const brut = debitBrut(
    revision.filter((c) => c.state === State.Review),
    new Date(now),
  );
  console.log(`ts-fsrs next (brut) : ${us(brut)} par appel, ${Math.round(1000 / brut)} appels/s`);

  const tours: number[] = [];
  let taille = 0;
  for (let i = 0; i < TOURS_FILE; i++) {
    const t = performance.now();
    const q = await buildStudyQueue();
    tours.push(performance.now() - t);
    taille = q.length;
  }
  console.log(
    `buildStudyQueue (tous les decks, ${taille} cartes) : premier ${ms(tours[0])}, médiane ${ms(mediane(tours.slice(1)))}, pire ${ms(Math.max(...tours))} (objectif < 150 ms)`,
  );
  const t500 = performance.now();
  const q500 = await buildStudyQueue({ limit: 500, sansEnterrement: true, cram: true });
  console.log(`buildStudyQueue (bachotage, limite 500, ${q500.length} cartes) : ${ms(performance.now() - t500)}`);

  const aNoter = localDB
    .getAllSync("cards")
    .filter((c) => c.state === "review" && !c.suspended)
    .slice(0, REPONSES)
    .map((c) => c.id);
  // The engine's own share of an answer: settings, grading, the card row.
  const copies = aNoter.map((id) => ({ ...localDB.getSync("cards", id)! }));
  const moteur = () => {
    const t = performance.now();
    for (let i = 0; i < REPONSES; i++) {
      const r = settingsOfCard(copies[i]);
      const g = gradeCard(copies[i], (i % 4) + 1, new Date(), 4000, fsrsForRetention(r.exigence), r.seuilMaudite);
      cardRow({ ...copies[i], ...g.card });
    }
    return (performance.now() - t) / REPONSES;
  };
  moteur();
  const partMoteur = moteur();

  for (let i = 0; i < 50; i++) await reviewCardLocal(aNoter[i], 3);
  const tr = performance.now();
  for (let i = 0; i < REPONSES; i++) await reviewCardLocal(aNoter[i], ((i % 4) + 1) as 1 | 2 | 3 | 4, 4000);
  const parReponse = (performance.now() - tr) / REPONSES;
  console.log(
    `reviewCardLocal × ${REPONSES} : ${ms(parReponse * REPONSES)}, ${us(parReponse)} par réponse, ${(parReponse / brut).toFixed(2)} × ts-fsrs brut (objectif ≤ 2×)`,
  );
  console.log(
    `  dont le moteur (réglages, notation, ligne de carte) : ${us(partMoteur)} par réponse, ${(partMoteur / brut).toFixed(2)} × ts-fsrs brut ; les deux écritures du magasin : ${us(parReponse - partMoteur)}`,
  );
}
