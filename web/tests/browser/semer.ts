// Rows put straight into the open vault's database through the page's own
// bridge (one db_batch), then the page reloaded so that the store loads them
// as it would at any start. JSON columns go as their text, as the store
// writes them.
import type { Page } from "playwright-core";

export type Lignes = Record<string, Record<string, unknown>[]>;

export async function semer(page: Page, lignes: Lignes): Promise<void> {
  const stmts = Object.entries(lignes).flatMap(([table, rangees]) =>
    rangees.map((r) => {
      const cols = Object.keys(r);
      return {
        sql: `INSERT OR REPLACE INTO "${table}" (${cols.map((c) => `"${c}"`).join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`,
        params: cols.map((c) => {
          const v = r[c];
          if (typeof v === "boolean") return v ? 1 : 0;
          return v !== null && typeof v === "object" ? JSON.stringify(v) : v;
        }),
      };
    }),
  );
  await page.evaluate((s) => window.__VEROLUNE__!.invoke("db_batch", { stmts: s }), stmts);
  await page.reload();
}

/** Enters a route of the app with a navigation state, as a link of the app would. */
export async function entrerAvecEtat(page: Page, chemin: string, etat: unknown): Promise<void> {
  await page.evaluate(
    ([c, e]) => {
      window.history.pushState({ usr: e, key: `essai${Date.now()}`, idx: window.history.length }, "", c);
      window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
    },
    [chemin, etat] as const,
  );
}
