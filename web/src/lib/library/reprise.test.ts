import { describe, expect, it } from "vitest";
import type { ErreurVue } from "./carnet";
import { erreursAReprendre, etapeReprise, pageDuPanneauErreurs, type EtatReprise } from "./reprise";

const erreur = (id: string, creeLe: string, statut: ErreurVue["statut"] = "a_voir"): ErreurVue => ({
  id,
  documentId: null,
  documentTitre: null,
  page: null,
  subjectId: null,
  chapterId: null,
  titre: id,
  texte: null,
  extrait: null,
  avecImage: false,
  imageR2Key: null,
  statut,
  creeLe,
  majLe: creeLe,
});

describe("mistakes to go over", () => {
  it("keeps the open ones, oldest first, at most 30", () => {
    const toutes = Array.from({ length: 31 }, (_, i) => erreur(`e${i}`, `2026-01-${String(31 - i).padStart(2, "0")}T00:00:00Z`));
    toutes.push(erreur("rangee", "2025-01-01T00:00:00Z", "archive"));
    const l = erreursAReprendre(toutes);
    expect(l).toHaveLength(30);
    expect(l[0].id).toBe("e30");
    expect(l.some((e) => e.id === "rangee")).toBe(false);
  });

  it.each([
    [["cours", "flashcards", "qcm"], null],
    [["cours", "qcm"], "cours"],
    [["qcm", "planning"], "qcm"],
    [["planning"], null],
  ] as const)("modules %j carry the panel on %s", (actifs, page) => {
    expect(pageDuPanneauErreurs(actifs)).toBe(page);
  });

  it("steps through the review", () => {
    let e: EtatReprise = { liste: [erreur("a", "1"), erreur("b", "2"), erreur("c", "3"), erreur("d", "4")], rang: 0, reprises: 0 };
    e = etapeReprise(e, { k: "acquis" });
    expect([e.rang, e.reprises]).toEqual([1, 1]);
    e = etapeReprise(e, { k: "supprimee" });
    expect(e.liste.map((x) => x.id)).toEqual(["a", "c", "d"]);
    expect(e.liste[e.rang].id).toBe("c");
    e = etapeReprise(e, { k: "suivante" });
    e = etapeReprise(e, { k: "statut" });
    expect([e.rang, e.reprises, e.liste.length]).toEqual([3, 2, 3]);
    expect(etapeReprise(e, { k: "acquis" })).toBe(e);
  });
});
