// The notebook over a store and a vault folder in memory.
import { describe, expect, it } from "vitest";
import { IDBFactory } from "fake-indexeddb";
import { createBlobCache } from "../blobs";
import { coffre } from "../../../tests/unit/coffreImages";
import { couleurDeFond, createCarnet, positionRemarque, titreParDefautErreur, verifierGeometrie } from "./carnet";

type Row = Record<string, unknown>;

function monde(initial: Record<string, Row[]> = {}) {
  const tables = new Map<string, Map<string, Row>>();
  for (const [t, rows] of Object.entries(initial)) tables.set(t, new Map(rows.map((r) => [String(r.id), { ...r }])));
  const meta = new Map<string, unknown>();
  const ecrits: { table: string; id: string; change: Row }[] = [];
  const table = (t: string) => tables.get(t) ?? (tables.set(t, new Map()), tables.get(t)!);
  const store = {
    localDB: {
      getAllSync: (t: string) => [...table(t).values()],
      getSync: (t: string, id: string) => table(t).get(id),
      getMeta: async (k: string) => structuredClone(meta.get(k)),
      setMeta: async (k: string, v: unknown) => void meta.set(k, structuredClone(v)),
    },
    writeRow: async (t: string, id: string, change: Row = {}) => {
      ecrits.push({ table: t, id, change });
      table(t).set(id, { id, deleted_at: null, ...table(t).get(id), ...change, updated_at: new Date().toISOString() });
    },
    removeRow: async (t: string, id: string) => void table(t).delete(id),
    ecouterMetaDistante: () => () => undefined,
  };
  const vault = coffre();
  const paquets: (string | null)[] = [];
  const carnet = createCarnet({
    store: store as never,
    vault: { ...vault.vault, openPath: async () => undefined, openUrl: async () => undefined } as never,
    cache: createBlobCache({ indexedDB: () => new IDBFactory(), createObjectURL: () => "blob:x", revokeObjectURL: () => undefined }),
    service: { noteMediaUrl: async () => ({ url: "https://example.invalid/x" }) },
    retirerFichier: async (rel) => vault.vault.vaultRemove(rel),
    changerCarte: async (cle, change) => {
      const c = { ...((meta.get(cle) as Row) ?? {}) };
      if (change(c)) meta.set(cle, c);
      return c;
    },
    dossierDe: (s, c) => [s ?? "Sans matière", c].filter(Boolean).join("/"),
    adresseFichier: (p) => `asset://localhost/${encodeURIComponent(p)}`,
    planifierPaquet: (d) => paquets.push(d),
    journal: () => undefined,
  });
  return { carnet, tables, meta, ecrits, vault, paquets, table };
}

const rect = (x = 10, l = 20) => ({ x, y: 10, l, h: 2 });

describe("annotation checks", () => {
  it.each([
    ["250 rectangles keep 200", "surlignage", { rects: Array.from({ length: 250 }, () => rect()) }, (g: any) => g.rects.length === 200],
    ["a zero-width rectangle is refused", "surlignage", { rects: [{ x: 1, y: 1, l: 0, h: 2 }] }, null],
    ["values rounded and clamped", "surlignage", { rects: [{ x: 1.234, y: -5, l: 150, h: 2.005 }] }, (g: any) => JSON.stringify(g) === '{"rects":[{"x":1.23,"y":0,"l":100,"h":2.01}]}'],
    ["offset 0 and empty excerpt left out", "remarque", { rects: [rect()], decalage: 0, extrait: "" }, (g: any) => !("decalage" in g) && !("extrait" in g)],
    ["offset and excerpt clamped and cut", "remarque", { rects: [rect()], decalage: -140, extrait: "x".repeat(400) }, (g: any) => g.decalage === -100 && g.extrait.length === 300],
    ["short strokes and bad points dropped, width capped", "trace", { traits: [[{ x: 1, y: 1 }], [{ x: 1, y: 1 }, { x: "2", y: 2 }, { x: 3, y: 3 }, { x: 4, y: 4 }]], epaisseur: 20 }, (g: any) => g.traits.length === 1 && g.traits[0].length === 3 && g.epaisseur === 12],
    ["one point only is refused", "trace", { traits: [[{ x: 1, y: 1 }]] }, null],
    ["a post-it box", "postit", { boite: rect() }, (g: any) => g.boite.l === 20],
    ["a box without numbers is refused", "postit", { boite: { x: NaN, y: 1, l: 1, h: 1 } }, null],
  ] as const)("%s", (_, kind, g, attendu) => {
    const r = verifierGeometrie(kind, g);
    if (attendu === null) expect(r).toBeNull();
    else expect(attendu(r)).toBe(true);
  });

  it("a colour outside the kind's palette refuses the annotation; lengths are cut", async () => {
    const m = monde();
    expect(await m.carnet.ajouterAnnotation("d", { page: 1, kind: "surlignage", geometrie: { rects: [rect()] }, couleur: "#000000" })).toBeNull();
    expect(m.ecrits).toEqual([]);
    const id = await m.carnet.ajouterAnnotation("d", { page: 2.6, kind: "postit", geometrie: { boite: rect() }, couleur: "#FFE4E6", texte: "é".repeat(2500) });
    const row = m.table("doc_annotations").get(id!)!;
    expect([row.page, (row.body as string).length, row.intent]).toEqual([3, 2000, null]);
    await m.carnet.modifierAnnotation(id!, { intention: `  ${"x".repeat(50)} `, couleur: "#123456", page: -4 });
    expect([row.page, row.color]).toEqual([3, "#FFE4E6"]);
    const apres = m.table("doc_annotations").get(id!)!;
    expect([apres.page, apres.color, (apres.intent as string).length]).toEqual([1, "#FFE4E6", 40]);
  });

  it("lists only annotations whose kind and geometry hold", () => {
    const m = monde({
      doc_annotations: [
        { id: "a", document_id: "d", kind: "surlignage", geometry: JSON.stringify({ rects: [rect()] }), color: "#FDE68A", page: 2 },
        { id: "b", document_id: "d", kind: "inconnu", geometry: { rects: [rect()] } },
        { id: "c", document_id: "d", kind: "postit", geometry: "{pas du json" },
        { id: "e", document_id: "d", kind: "postit", geometry: { boite: rect() }, deleted_at: "2026-01-01" },
      ],
    });
    expect(m.carnet.listerAnnotations("d").map((a) => a.id)).toEqual(["a"]);
  });
});

describe("mistakes", () => {
  it.each([
    [null, null, "Erreur sans titre"],
    ["  Cardio ", 4, "Cardio — p. 4"],
    ["Cardio", null, "Cardio"],
    [null, 7, "Page 7"],
  ])("default title from %j and page %j", (titre, page, attendu) => {
    expect(titreParDefautErreur(titre, page)).toBe(attendu);
  });

  it("completes places, stores the capture under _Carnet, cuts texts, and lists open ones first, newest first", async () => {
    const m = monde({
      documents: [{ id: "d", title: "Cardio", chapter_id: "c" }],
      chapters: [{ id: "c", subject_id: "s" }],
    });
    const id = await m.carnet.ajouterErreur({
      documentId: "d",
      page: 4,
      texte: ` ${"t".repeat(4100)} `,
      extrait: "   ",
      capture: new Blob([new Uint8Array([137, 80])], { type: "image/png" }),
    });
    const row = m.table("mistakes").get(id)!;
    expect([row.title, row.subject_id, row.chapter_id, (row.body as string).length, row.excerpt, row.has_image, row.status]).toEqual([
      "Cardio — p. 4",
      "s",
      "c",
      4000,
      null,
      true,
      "a_voir",
    ]);
    const rel = (m.meta.get("carnetFiles") as Row)[`err:${id}`];
    expect(rel).toBe(`Cours/s/c/_Carnet/p4-${id.slice(0, 8)}.png`);
    expect(m.paquets).toEqual(["d"]);

    const avant = m.ecrits.length;
    await m.carnet.modifierErreur(id, { statut: "inconnu" });
    expect(m.ecrits.length).toBe(avant);
    await m.carnet.modifierErreur(id, { statut: "archive" });
    const autre = await m.carnet.ajouterErreur({ titre: "Sans document", statut: "bizarre" });
    expect(m.carnet.listerErreurs({ tout: true }).map((e) => [e.id, e.statut])).toEqual([
      [autre, "a_voir"],
      [id, "archive"],
    ]);

    await m.carnet.supprimerErreur(id);
    expect(m.vault.retires).toEqual([rel]);
    expect(m.meta.get("carnetFiles")).toEqual({});
  });
});

describe("attachments and carnet files", () => {
  it("a file labelled like one already there gets -2; a failed vault write leaves the cached copy", async () => {
    const m = monde();
    const fichier = () => new Blob([new Uint8Array([1, 2, 3])], { type: "application/pdf" });
    const a = await m.carnet.ajouterPiece({ genre: "file", libelle: "Fiche ECG", fichier: fichier(), ext: "pdf" });
    const b = await m.carnet.ajouterPiece({ genre: "file", libelle: "Fiche ECG", fichier: fichier(), ext: "pdf" });
    const cartes = m.meta.get("carnetFiles") as Row;
    expect([cartes[`att:${a}`], cartes[`att:${b}`]]).toEqual(["Cours/Sans matière/_Carnet/Fiche ECG.pdf", "Cours/Sans matière/_Carnet/Fiche ECG-2.pdf"]);
    expect(m.table("doc_attachments").get(a)).toMatchObject({ label: "Fiche ECG", mime: "application/pdf", size_bytes: 3, kind: "file" });
    expect(await m.carnet.urlFichierCarnet(`att:${a}`)).toBe(`asset://localhost/${encodeURIComponent("/coffre/Cours/Sans matière/_Carnet/Fiche ECG.pdf")}`);

    // the vault refuses: the row is written, the bytes stay in the cache
    m.vault.vault.vaultWrite = async () => {
      throw new Error("disque plein");
    };
    const c = await m.carnet.ajouterPiece({ genre: "image", libelle: "", fichier: fichier() });
    expect(m.table("doc_attachments").get(c)).toMatchObject({ label: "Sans nom" });
    expect((await m.carnet.lireFichierCarnet(`att:${c}`, "application/pdf"))?.size).toBe(3);
    await expect(m.carnet.urlFichierCarnet("err:absent")).rejects.toThrow("octets absents de cette machine : err:absent");
  });
});

describe("types", () => {
  it("renaming a custom type relabels every annotation of it, on every document", async () => {
    const m = monde({
      doc_annotations: [
        { id: "1", document_id: "d1", kind: "surlignage", intent: "Chiffre clé", geometry: { rects: [rect()] }, color: "#FDE68A" },
        { id: "2", document_id: "d2", kind: "surlignage", intent: "Chiffre clé", geometry: { rects: [rect()] }, color: "#FDE68A" },
        { id: "3", document_id: "d2", kind: "postit", intent: "Chiffre clé", geometry: { boite: rect() }, color: "#FEF3C7" },
      ],
    });
    expect(await m.carnet.ajouterType("surlignage", "  Chiffre   clé ", "#000000")).toBe("Chiffre clé");
    expect(m.meta.get("surlignageTypes")).toEqual([{ cle: "Chiffre clé", libelle: "Chiffre clé", couleur: "#FDE68A" }]);
    expect(await m.carnet.renommerType("surlignage", "Chiffre clé", "Chiffres clés")).toBe("Chiffres clés");
    expect(["1", "2", "3"].map((id) => m.table("doc_annotations").get(id)!.intent)).toEqual(["Chiffres clés", "Chiffres clés", "Chiffre clé"]);
    expect(m.carnet.listerTypes("surlignage").map((t) => t.cle)).toEqual(["important", "definition", "aretenir", "piege-s", "Chiffres clés"]);
    // a type list changed meanwhile by another window keeps its entries
    m.meta.set("surlignageTypes", [...(m.meta.get("surlignageTypes") as Row[]), { cle: "Autre", libelle: "Autre", couleur: "#BBF7D0" }]);
    await m.carnet.recolorerType("surlignage", "Chiffres clés", "#BFDBFE");
    expect((m.meta.get("surlignageTypes") as Row[]).map((t) => [t.cle, t.couleur])).toEqual([
      ["Autre", "#BBF7D0"],
      ["Chiffres clés", "#BFDBFE"],
    ]);
    expect(m.carnet.libelleType("postit", null)).toBe("Remarque");
    expect(m.carnet.libelleType("remarque", "adire")).toBe("À demander au prof");
  });

  it("colours and remark places", () => {
    expect(couleurDeFond("#FDE68A")).toBe("rgba(251, 205, 21, 0.5)");
    expect(couleurDeFond("rouge")).toBe("rouge");
    expect(positionRemarque({ rects: [rect(), { x: 1, y: 4, l: 1, h: 1 }], decalage: 3 })).toBe(7);
    expect(positionRemarque({ rects: [] })).toBe(0);
  });
});
