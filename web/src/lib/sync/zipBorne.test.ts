// Archives from outside, built here byte by byte: bombs, entries lying about
// their size, too many entries, and names written without the UTF-8 flag.
import { deflateSync, strToU8, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { dezipperBorne, nomsZip, RefusZip, ZIP_TAILLE_MAX_ENTREE } from "./zipBorne";

/** A one-entry zip of deflated `donnees`, declaring `taille`, with the name's bytes and flags as given. */
function zipBrut(nom: Uint8Array, donnees: Uint8Array, taille: number, o: { drapeaux?: number; nombre?: number } = {}): Uint8Array {
  const local = new Uint8Array(30 + nom.length);
  const dl = new DataView(local.buffer);
  dl.setUint32(0, 0x04034b50, true);
  dl.setUint16(6, o.drapeaux ?? 0, true);
  dl.setUint16(8, 8, true);
  dl.setUint32(18, donnees.length, true);
  dl.setUint32(22, taille, true);
  dl.setUint16(26, nom.length, true);
  local.set(nom, 30);
  const central = new Uint8Array(46 + nom.length);
  const dc = new DataView(central.buffer);
  dc.setUint32(0, 0x02014b50, true);
  dc.setUint16(8, o.drapeaux ?? 0, true);
  dc.setUint16(10, 8, true);
  dc.setUint32(20, donnees.length, true);
  dc.setUint32(24, taille, true);
  dc.setUint16(28, nom.length, true);
  dc.setUint32(42, 0, true);
  central.set(nom, 46);
  const fin = new Uint8Array(22);
  const df = new DataView(fin.buffer);
  df.setUint32(0, 0x06054b50, true);
  df.setUint16(8, o.nombre ?? 1, true);
  df.setUint16(10, o.nombre ?? 1, true);
  df.setUint32(12, central.length, true);
  df.setUint32(16, local.length + donnees.length, true);
  const z = new Uint8Array(local.length + donnees.length + central.length + fin.length);
  z.set(local, 0);
  z.set(donnees, local.length);
  z.set(central, local.length + donnees.length);
  z.set(fin, local.length + donnees.length + central.length);
  return z;
}

// 256 MiB of zeros deflate to about 250 KiB: inflated whole, it would take the page's memory.
const BOMBE = deflateSync(new Uint8Array(256 * 1024 * 1024), { level: 9 });
const nom = strToU8("a.txt");

describe("dezipperBorne", () => {
  it.each<[string, () => Uint8Array]>([
    ["a bomb declaring a small size", () => zipBrut(nom, BOMBE, 1000)],
    ["a bomb declaring past the entry ceiling", () => zipBrut(nom, BOMBE, ZIP_TAILLE_MAX_ENTREE + 1)],
    ["a stored-size lie of one byte", () => zipBrut(nom, deflateSync(strToU8("bonjour")), 6)],
  ])("refuses %s as too large, not as damaged", (_cas, faire) => {
    const z = faire();
    let refus: unknown;
    try {
      dezipperBorne(z);
    } catch (e) {
      refus = e;
    }
    expect(refus).toBeInstanceOf(RefusZip);
    expect((refus as RefusZip).genre).toBe("taille");
    expect((refus as RefusZip).message).toBe("archive refusée : « a.txt » est trop volumineux");
  });

  it("refuses a directory counting more entries than the plain format allows", () => {
    expect(() => dezipperBorne(zipBrut(nom, deflateSync(strToU8("x")), 1, { nombre: 0xffff }))).toThrow(
      "archive refusée : plus d'entrées que le format zip n'en permet",
    );
  });

  it("calls a broken stream unreadable and reads an honest archive whole", () => {
    expect(() => dezipperBorne(zipBrut(nom, Uint8Array.of(0xff, 0xff, 0xff), 3))).toThrow("archive zip illisible");
    const z = zipSync({ "deck.json": strToU8("{}"), "media/": new Uint8Array(0), "media/a.png": [Uint8Array.of(1, 2, 3), { level: 0 }] });
    expect(dezipperBorne(z)).toEqual({ "deck.json": strToU8("{}"), "media/a.png": Uint8Array.of(1, 2, 3) });
    expect(Object.keys(dezipperBorne(z, (n) => n === "deck.json"))).toEqual(["deck.json"]);
  });

  it.each<[string, number[], number, string]>([
    // "Néphrologie/" as a zipper on the old code page writes it: é is 0x82.
    ["code page 437 without the flag", [0x4e, 0x82, 0x70, 0x68, 0x72, 0x6f, 0x6c, 0x6f, 0x67, 0x69, 0x65, 0x2f], 0, "Néphrologie/"],
    ["UTF-8 bytes without the flag", [...strToU8("Néphrologie/")], 0, "Néphrologie/"],
    ["UTF-8 with the flag", [...strToU8("Cœur/")], 0x800, "Cœur/"],
    ["box and Greek letters of code page 437", [0x85, 0xe1, 0xc4], 0, "àß─"],
  ])("reads a name in %s", (_cas, octets, drapeaux, attendu) => {
    expect(nomsZip(zipBrut(Uint8Array.from(octets), deflateSync(new Uint8Array(0)), 0, { drapeaux }))).toEqual([attendu]);
  });
});

describe("the app's readers of zips", () => {
  const bombe = (n: string) => zipBrut(strToU8(n), BOMBE, 1000);

  it("say a bomb is too large, for a course folder and a deck archive", async () => {
    const { planDepuisArchive, ErreurArchive } = await import("../library/importCours");
    expect(() => planDepuisArchive(bombe("Cours/a.pdf"), "a.zip")).toThrow(ErreurArchive);
    expect(() => planDepuisArchive(bombe("Cours/a.pdf"), "a.zip")).toThrow("archive refusée : « Cours/a.pdf » est trop volumineux");
    const { lireDeckNatif } = await import("../decks/importDeck");
    const z = bombe("deck.json");
    const f = { name: "d.zip", arrayBuffer: async () => z.slice().buffer };
    await expect(lireDeckNatif(f as never)).rejects.toThrow("archive refusée : « deck.json » est trop volumineux");
  }, 60_000);
});
