// The tables that the store's database writes touched, in order, since the
// fake host's log was last cleared.
import { magasin } from "../study/magasinDeTest";

export async function tablesEcrites(verbe: "INSERT INTO" | "DELETE FROM"): Promise<string[]> {
  await magasin.flushLocalWrites();
  const motif = new RegExp(`^${verbe} "(\\w+)"`);
  return magasin
    .fauxHote()
    .calls.filter((c) => c.cmd === "db_batch")
    .flatMap((c) => (c.args.stmts as { sql: string }[]).map((s) => motif.exec(s.sql)?.[1]))
    .filter((t): t is string => !!t);
}

export async function oublierEcritures(): Promise<void> {
  await magasin.flushLocalWrites();
  magasin.fauxHote().clear();
}
