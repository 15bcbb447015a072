import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { chercherItems, ITEMS_EDN, libelleItem, replier } from "../../../src/lib/study";

const TABLE = fileURLToPath(new URL("../../../src/lib/study/items-edn.tsv", import.meta.url));

describe("the items table", () => {
  it("holds 367 clean lines number<TAB>title, numbered 1 to 367", () => {
    const texte = readFileSync(TABLE, "utf8");
    const lignes = texte.replace(/\n$/, "").split("\n");
    expect(lignes).toHaveLength(367);
    lignes.forEach((l, i) => {
      const m = /^(\d+)\t(.+)$/.exec(l);
      expect(m, l).not.toBeNull();
      const [, n, titre] = m!;
      expect(Number(n)).toBe(i + 1);
      expect(titre).toBe(titre.trim());
      expect(titre).toBe(titre.normalize("NFC"));
      expect(titre).not.toMatch(/[\t\r\u2019\u2018]/);
    });
    expect(ITEMS_EDN.map((i) => i.numero)).toEqual(Array.from({ length: 367 }, (_, i) => i + 1));
    const longueurs = ITEMS_EDN.map((i) => i.titre.length);
    expect(Math.min(...longueurs)).toBe(6);
    expect(Math.max(...longueurs)).toBe(325);
  });

  it.each([
    [1, "La relation médecin-malade dans le cadre du colloque singulier ou au sein d'une équipe, le cas échéant pluriprofessionnelle"],
    [20, "- La méthodologie de la recherche en santé"],
    [45, "Spécificités des maladies génétiques, à propos :"],
    [78, "Addiction au cannabis, à la cocaïne, aux amphétamines, aux opiacés, aux drogues de synthèse (voir item"],
    [109, "Troubles de la marche et de l'équilibre"],
    [131, "Troubles de la marche et de l'équilibre"],
    [224, "Hypertension artérielle de l'adulte et de l'enfant"],
    [366, "Exposition accidentelle aux liquides biologiques : conduite à tenir"],
    [367, "Impact de l'environnement sur la santé"],
  ])("item %i reads as fixed", (n, titre) => {
    expect(ITEMS_EDN[n - 1]).toEqual({ numero: n, titre });
  });
});

describe("searching the items", () => {
  const numeros = (q: string) => chercherItems(q).map((i) => i.numero);

  it.each([
    ["", 367],
    ["  ", 367],
    ["2", 111],
  ])("%j finds %i items", (q, n) => {
    expect(chercherItems(q)).toHaveLength(n);
  });

  it.each([
    ["22", [22, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229]],
    ["224", [224]],
    ["78", [78]],
    ["equilibre", [109, 131, 267]],
    ["  ÉQUILIBRE ", [109, 131, 267]],
  ])("%j", (q, attendu) => {
    expect(numeros(q)).toEqual(attendu);
  });

  it("finds hypertension whatever its case, and folds labels typed otherwise", () => {
    expect(numeros("hypertension")).toContain(224);
    expect(numeros("voir item")).toContain(78);
    expect(numeros("Hypertension")).toEqual(numeros("hypertension"));
    const libelle = libelleItem(224, ITEMS_EDN[223].titre);
    expect(libelle).toBe("Item 224 · Hypertension artérielle de l'adulte et de l'enfant");
    expect(replier("ITEM 224 · HYPERTENSION ARTERIELLE DE L'ADULTE ET DE L'ENFANT")).toBe(replier(libelle));
    expect(replier(libelleItem(109, ITEMS_EDN[108].titre))).not.toBe(replier(libelleItem(131, ITEMS_EDN[130].titre)));
  });
});
