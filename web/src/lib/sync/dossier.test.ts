import { describe, expect, it } from "vitest";
import { etapes, fichier } from "../../../tests/unit/etapesDossier";
import { creerSynchronisation, elaguerAvec } from "./dossier";

describe("the folder synchronisation pass", () => {
  it("runs the steps in order, reports each count and calls progress as each step begins", async () => {
    const { e, appels } = etapes({ icloud: true });
    const progres: string[] = [];
    const r = await creerSynchronisation(() => e).synchroniser((p) => {
      progres.push(p);
      appels.push(`[${p}]`);
    });
    expect(progres).toEqual(["lecture", "suivi", "adoption", "relecture", "rangement", "decks", "constat"]);
    expect(appels).toEqual([
      "tirer", "doublons", "equivalents",
      "[lecture]", "lister",
      "[suivi]", "suivi",
      "[adoption]", "inconnus", "adopter n1.pdf", "adopter casse.pdf", "oublier Cours/n1.pdf",
      "[relecture]", "modifies", "relire",
      "[rangement]", "ranger", "compter id-n1.pdf", "elaguer", "poser",
      "[decks]", "importer", "ecrire",
      "[constat]", "lister", "sansFichier",
      "notifier", "decouverte",
    ]);
    expect(r).toMatchObject({
      fusionnes: 2, suivis: 1, adoptes: 1, doublons: 1, relus: 1, ranges: 3, dossiersVides: 4, decksEcrits: 5, images: 6,
      imagesManquantes: ["Cardio › a.png"], equivalents: [{ table: "subjects", garde: "a", fondu: "b" }],
      decksImportes: [{ nom: "Cardio", notes: 2, cartes: 3, imagesManquantes: 0 }],
      absents: [{ docId: "A", titre: "Absent", rel: "Cours/a.pdf" }], enRoute: [{ docId: "R", titre: "En route", rel: null }],
      erreurs: ["casse.pdf : illisible", "deck.zip : abîmé"], dossierVide: false, adoptionReportee: null,
    });
  });

  it.each([
    ["doublons", "doublons iCloud : doublons en panne"],
    ["equivalents", "cohérence de l'arborescence : equivalents en panne"],
    ["suivi", "suivi des déplacements : suivi en panne"],
    ["inconnus", "lecture des nouveaux fichiers : inconnus en panne"],
    ["relire", "Poly : relire en panne"],
    ["modifies", "relecture des fichiers modifiés : modifies en panne"],
    ["ranger", "rangement des fichiers : ranger en panne"],
    ["elaguer", "dossiers vides : elaguer en panne"],
    ["poser", "dossiers des matières : poser en panne"],
    ["importer", "import des paquets : importer en panne"],
    ["ecrire", "écriture des paquets : ecrire en panne"],
    ["sansFichier", "vérification finale : sansFichier en panne"],
  ])("a failing step %s leaves one line and the pass goes on", async (etape, ligne) => {
    const r = await creerSynchronisation(() => etapes({ icloud: true, casse: [etape] }).e).synchroniser();
    expect(r.erreurs.filter((x) => x !== "casse.pdf : illisible" && x !== "deck.zip : abîmé")).toEqual([ligne]);
    expect(r.decksEcrits).toBe(etape === "ecrire" ? 0 : 5);
  });

  it("an unreadable Cours ends the pass after the iCloud and tree steps, with dossierVide", async () => {
    const { e, appels } = etapes({ icloud: true, scan: async () => Promise.reject(new Error("Permission refusée")) });
    const r = await creerSynchronisation(() => e).synchroniser();
    expect(appels).toEqual(["tirer", "doublons", "equivalents"]);
    expect(r).toMatchObject({ erreurs: ["dossier Cours illisible : Permission refusée"], dossierVide: true, fusionnes: 2, suivis: 0 });
    expect(r.equivalents).toHaveLength(1);
  });

  it("while adoption is put off, no adoption, tree merge nor deck import runs; the rest does", async () => {
    const { e, appels } = etapes({ permis: false });
    const r = await creerSynchronisation(() => e).synchroniser();
    for (const pas of ["equivalents", "inconnus", "importer", "tirer"]) expect(appels).not.toContain(pas);
    for (const pas of ["suivi", "relire", "ranger", "ecrire", "sansFichier"]) expect(appels).toContain(pas);
    expect(r).toMatchObject({ adoptionReportee: "pas encore lu", adoptes: 0, doublons: 0, decksImportes: [] });
  });

  it("a second call while a pass runs answers the same pass; a later call starts a new one", async () => {
    let liberer = () => undefined as void;
    const porte = new Promise<void>((ok) => (liberer = ok));
    const { e } = etapes({ scan: () => porte.then(() => [fichier("Cours/a.pdf")]) });
    const s = creerSynchronisation(() => e);
    const seconde: string[] = [];
    const a = s.synchroniser();
    const b = s.synchroniser((p) => seconde.push(p));
    expect(b).toBe(a);
    liberer();
    await a;
    expect(seconde).toEqual([]);
    expect(s.synchroniser()).not.toBe(a);
  });

  it("answers an empty report at once off the desktop", async () => {
    const { e, appels } = etapes();
    const r = await creerSynchronisation(() => ({ ...e, surBureau: () => false })).synchroniser();
    expect(appels).toEqual([]);
    expect(r.erreurs).toEqual([]);
  });
});

describe("pruning empty folders", () => {
  it("removes depth first, keeps protected folders and folders the host refuses", async () => {
    const arbre: Record<string, { name: string; isDir: boolean }[]> = {
      Cours: [
        { name: "Vieux", isDir: true },
        { name: "Cardio", isDir: true },
        { name: "Nuage", isDir: true },
        { name: ".cache", isDir: true },
        { name: "Illisible", isDir: true },
      ],
      "Cours/Vieux": [{ name: "Vide", isDir: true }, { name: ".DS_Store", isDir: false }],
      "Cours/Vieux/Vide": [],
      "Cours/Cardio": [{ name: "Valves", isDir: true }],
      "Cours/Cardio/Valves": [],
      "Cours/Nuage": [{ name: ".poly.pdf.icloud", isDir: false }],
    };
    const retires: string[] = [];
    const n = await elaguerAvec("Cours", {
      surBureau: () => true,
      lister: async (rel) => {
        if (!(rel in arbre)) throw new Error("illisible");
        return arbre[rel];
      },
      retirerSiVide: async (rel) => {
        if (rel === "Cours/Nuage") return false;
        retires.push(rel);
        return true;
      },
      proteges: () => new Set(["Cours/Cardio"]),
    });
    expect(retires).toEqual(["Cours/Vieux/Vide", "Cours/Vieux", "Cours/Cardio/Valves", "Cours/Illisible"]);
    expect(n).toBe(4);
  });
});
