// J cards and the J rail: what a card shows, the order of a day, groups, search and the "when" texts.
import { describe, expect, it } from "vitest";
import { carteJ, estDense, filtrerCours, groupesRail, texteQuand, trierCartes } from "../../../src/lib/planning/tableauJ";
import { lireSeance } from "../../../src/lib/planning/seances";
import type { SuiviJ } from "../../../src/lib/study/methodeJ";

const AUJ = "2026-03-25";
const suivi = (id: string, o: Partial<SuiviJ> & { prochain?: string | null; demarre?: boolean } = {}): SuiviJ => {
  const { prochain, demarre = true, ...reste } = o;
  return {
    id,
    cible: "poly",
    cibleId: id,
    nom: id,
    sousTitre: null,
    subjectId: null,
    chapterId: null,
    couleur: null,
    sequence: [] as never,
    sequencePropre: false,
    passages: [],
    examen: null,
    introuvable: false,
    etat: {
      cases: [],
      prochain: prochain ? { rang: 2, nom: "J3", jour: prochain, statut: "prevu", ressenti: null, retard: 0, veilleExamen: false } : null,
      demarre,
      termine: demarre && !prochain,
      enPlus: 0,
    },
    ...reste,
  };
};

describe("J cards", () => {
  const suivis = new Map([
    ["s1", suivi("s1", { nom: "Item 123 · Insuffisance cardiaque", sousTitre: "Cardio", couleur: "#039be5", passages: [{ rang: 1, jour: AUJ, ressenti: "facile" }] })],
  ]);

  it("takes the names from the course when the reference reads, else from the title", () => {
    const c = carteJ(lireSeance({ id: "a", title: "J1 · ancien titre", j_ref: "s1:1", reason: "en retard", status: "todo", kind: "j" }), suivis);
    expect(c).toMatchObject({ nomJ: "J1", numeroItem: "123", titreCours: "Insuffisance cardiaque", sousTitre: "Cardio", retard: true, couleur: "#039be5", suiviId: "s1", rang: 1 });
    expect(c.ressenti?.nom).toBe("Facile");
    const perdu = carteJ(lireSeance({ id: "b", title: "J3 · Item 7 · Rein", j_ref: "pas une ref", reason: "en retard", status: "done", kind: "j" }), suivis);
    expect(perdu).toMatchObject({ nomJ: "J3", numeroItem: "7", titreCours: "Rein", retard: false, couleur: "#8e24aa", suiviId: null, rang: null, ressenti: null });
  });

  it("sorts not done, then late, then by start untimed first, then by title; dense above 5", () => {
    const s = (id: string, o: Record<string, unknown>) => carteJ(lireSeance({ id, title: `${id} · x`, kind: "j", status: "todo", ...o }), new Map());
    const ordre = trierCartes([
      s("fait", { status: "done", reason: "en retard" }),
      s("b-10h", { start_min: 600 }),
      s("a-10h", { start_min: 600 }),
      s("libre", {}),
      s("retard", { reason: "en retard", start_min: 900 }),
    ]).map((c) => c.seance.id);
    expect(ordre).toEqual(["retard", "libre", "a-10h", "b-10h", "fait"]);
    expect([estDense(5), estDense(6)]).toEqual([false, true]);
  });
});

describe("J rail", () => {
  const matieres = new Map([
    ["m-cardio", { name: "Cardiologie", color: "#e67c73" }],
    ["m-anat", { name: "Anatomie", color: null }],
  ]);

  it("groups by existing subject first, then Items and Sans matière, courses by next J then name", () => {
    const g = groupesRail(
      [
        suivi("z", { nom: "Zeta", subjectId: "m-cardio", prochain: "2026-03-30" }),
        suivi("a", { nom: "Alpha", subjectId: "m-cardio", prochain: null }),
        suivi("b", { nom: "Beta", subjectId: "m-cardio", prochain: "2026-03-24" }),
        suivi("i", { nom: "Item 1", cible: "item", subjectId: "disparue", prochain: AUJ }),
        suivi("s", { nom: "Seul", prochain: AUJ, couleur: "#0b8043" }),
        suivi("x", { nom: "Anat", subjectId: "m-anat", couleur: "#123456" }),
        suivi("perdu", { introuvable: true }),
      ],
      matieres,
      AUJ,
    );
    expect(g.map((x) => [x.cle, x.nom, x.couleur, x.cours.map((c) => c.id), x.aFaire])).toEqual([
      ["m-anat", "Anatomie", "#123456", ["x"], 0],
      ["m-cardio", "Cardiologie", "#e67c73", ["b", "z", "a"], 1],
      ["__items__", "Items", "#8e24aa", ["i"], 1],
      ["__sans__", "Sans matière", "#0b8043", ["s"], 1],
    ]);
  });

  it("finds courses by folded name or sub-title", () => {
    const liste = [suivi("a", { nom: "Cardiologie" }), suivi("b", { nom: "Item 2", sousTitre: "Cardio-vasculaire" }), suivi("c", { nom: "Rein" })];
    expect(filtrerCours(liste, "  CARDIÖ ").map((s) => s.id)).toEqual(["a", "b"]);
    expect(filtrerCours(liste, "cárdio").map((s) => s.id)).toEqual(["a", "b"]);
    expect(filtrerCours(liste, "").length).toBe(3);
  });

  it.each([
    [{ demarre: false }, "à commencer", null],
    [{ prochain: null }, "terminé", null],
    [{ prochain: "2026-03-22" }, "J3 · 3 j de retard", "retard"],
    [{ prochain: AUJ }, "J3 · aujourd'hui", "du"],
    [{ prochain: "2026-04-02" }, "J3 · 2 avr", null],
  ] as const)("when %o", (o, texte, marque) => {
    expect(texteQuand(suivi("s", o), AUJ, "fr-FR")).toEqual({ texte, marque });
  });
});
