// The engine reaches the window's store through "src/lib/localdb". Test files
// replace that module with a real store over the fake host:
//
//   vi.mock("../../../src/lib/localdb", async (original) =>
//     (await import("./fauxMagasin")).magasinSurFauxHote(await original()));
import { afterEach, beforeEach, vi } from "vitest";
import * as localdb from "../../../src/lib/localdb";
import { installStorage } from "../fakeHost";
import type { MagasinDeTest } from "./fauxMagasin";

/** The mocked module, seen with its extra members. */
export const magasin = localdb as unknown as MagasinDeTest;

/** A fresh store over an empty vault. */
export async function ouvrirMagasin(): Promise<void> {
  magasin.nouveauMagasin();
  installStorage({ "tressin.vaultRoot": "/coffre" });
  const s = await magasin.initLocalDB();
  if (s.status !== "ready") throw new Error(`store not ready: ${JSON.stringify(s)}`);
}

/** Each test of the file starts at `now` (only Date is faked) on a fresh store. */
export function preparerMagasin(now: Date): void {
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    await ouvrirMagasin();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}

/** Rows as the store holds them, in the order given. */
export async function poser(table: string, rows: Record<string, unknown>[]): Promise<void> {
  for (const r of rows) await magasin.localUpsert(table, String(r.id), r);
}

/** Every row of a table as the fake database stores it. */
export async function enBase(table: string): Promise<Record<string, unknown>[]> {
  await magasin.flushLocalWrites();
  return [...(magasin.fauxHote().db.tables.get(table)?.rows.values() ?? [])];
}
