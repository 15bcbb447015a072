import { describe, expect, it } from "vitest";
import { ligneDeRequete } from "../support/harness";

// Long byte lists are written apart from the rest of the line: the host
// must read exactly what the generic writer would have sent.
describe("ligneDeRequete", () => {
  const octets = Array.from({ length: 5000 }, (_, i) => (i * 37) % 256);
  const cas: [string, Record<string, unknown>][] = [
    ["longue liste", { rel: "a/b.png", bytes: octets }],
    ["valeur hors octet", { rel: "a", bytes: [...octets, 256] }],
    ["texte dans la liste", { rel: "a", bytes: [...octets, "7"] }],
    ["fraction", { rel: "a", bytes: [...octets, 2.5] }],
    ["marque dans un autre argument", { rel: "\u0000octets\u0000", bytes: octets }],
    ["courte liste", { bytes: [1, 2, 3] }],
    ["octets typés", { rel: "a", bytes: Uint8Array.from(octets) }],
    ["octets typés courts", { rel: "a", bytes: Uint8Array.of(0, 9, 255) }],
    ["sans octets", { sql: "SELECT 1", params: octets }],
  ];
  it.each(cas)("%s", (_, args) => {
    const envoye = ligneDeRequete(7, "vault_write", args)
      .map((m) => (typeof m === "string" ? m : m.toString("latin1")))
      .join("");
    const liste = (_: string, v: unknown) => (v instanceof Uint8Array ? Array.from(v) : v);
    expect(envoye).toBe(JSON.stringify({ id: 7, cmd: "vault_write", args }, liste) + "\n");
  });
});
