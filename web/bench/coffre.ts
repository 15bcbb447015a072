// A vault of the size a student reaches after a few years, written through
// the real host: 50 decks, 25,000 notes, 50,000 cards, 200,000 review logs
// (BENCH_CARTES and BENCH_JOURNAUX change the last two). Shared by the
// store's load benchmark and the desktop start-up benchmark.
import type { createBridge } from "../src/lib/bridge";
import { createSqliteBackend, upsertStatement } from "../src/lib/localdb/backend";

export const CARTES = Number(process.env.BENCH_CARTES ?? 50_000);
export const JOURNAUX = Number(process.env.BENCH_JOURNAUX ?? 200_000);
export const DECKS = 50;

type Pont = ReturnType<typeof createBridge>;

const iso = (ms: number) => new Date(ms).toISOString();

/** Opens the vault at `racine` (created when missing) and fills it; answers a line that says what it holds. */
export async function remplirCoffre(bridge: Pont, racine: string): Promise<string> {
  await bridge.openVault(racine);
  await createSqliteBackend(bridge).open();
  const base = Date.parse("2024-09-01T08:00:00.000Z");
  let lot: ReturnType<typeof upsertStatement>[] = [];
  const envois: Promise<unknown>[] = [];
  const pousser = (table: string, row: Record<string, unknown>) => {
    lot.push(upsertStatement(table, row));
    if (lot.length === 5000) {
      envois.push(bridge.dbBatch(lot));
      lot = [];
    }
  };
  const notes = CARTES / 2;
  for (let d = 0; d < DECKS; d++) pousser("decks", { id: `deck-${d}`, name: `Deck ${d}`, position: d, is_dynamic: false, created_at: iso(base), updated_at: iso(base) });
  for (let n = 0; n < notes; n++) {
    pousser("notes", {
      id: `note-${n}`, deck_id: `deck-${n % DECKS}`, type: "basic_reversed", ai_generated: false,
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
  if (lot.length) envois.push(bridge.dbBatch(lot));
  await Promise.all(envois);
  return `${DECKS} decks, ${notes} notes, ${CARTES} cartes, ${JOURNAUX} journaux de révision`;
}
