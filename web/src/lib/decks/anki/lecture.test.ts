import { describe, expect, it } from "vitest";
import { strToU8 } from "fflate";
import { createBridge } from "../../bridge";
import {
  carteProtobuf,
  collection11,
  collection18,
  fichier,
  hoteAnki,
  paquet,
  sqlJs,
  zstdBrut,
  type ContenuAnki,
} from "../../../../tests/unit/ankiPaquets";
import { dictionnaireAnglais } from "../../i18n/dictionnaire";
import { traducteur } from "../../i18n/traduction";
import type { AnkiCardRow, AnkiRevlogRow } from "../ankiFsrs";
import { convertirNote, createLecteurApkg } from "./lecture";

const MAINTENANT = Date.UTC(2026, 0, 10, 12);

function lecteur() {
  const hote = hoteAnki();
  const appels: { carte: AnkiCardRow; reponses: readonly AnkiRevlogRow[]; crt: number; v1: boolean }[] = [];
  const l = createLecteurApkg({
    pont: createBridge(hote.invoke),
    maintenant: () => MAINTENANT,
    // Records which Anki card each template index was given.
    ankiVersFsrs: (carte, reponses, crt, o) => {
      appels.push({ carte, reponses, crt, v1: o?.ordonnanceurV1 === true });
      return {
        reviews: reponses.map((r) => ({ rating: r.ease, stateBefore: "new", stability: null, difficulty: null, elapsedDays: 0, scheduledDays: 0, durationMs: r.time, reviewedAt: new Date(r.id).toISOString() })),
        scheduling: { state: `carte ${carte.id}`, due: "", stability: null, difficulty: null, reps: 0, lapses: 0, elapsedDays: 0, scheduledDays: 0, lastReview: null },
      };
    },
  });
  return { ...l, hote, appels };
}

const BASIQUE = 10;
const CONTENU: ContenuAnki = {
  modeles: { [BASIQUE]: ["Recto", "Verso", "Source", ""] },
  decks: { 1700000000000: "Cardio::ECG" },
  notes: [{ id: 1, mid: BASIQUE, flds: ["Onde P", "Dépolarisation auriculaire", "Cours 3", "sans nom"], tags: " ecg  cardio " }],
  cartes: [{ id: 100, nid: 1, ord: 0 }],
};

async function lire(entrees: Record<string, Uint8Array>, nom = "Paquet.apkg") {
  const l = lecteur();
  const deck = await l.lireApkg(fichier(nom, paquet(entrees)));
  return { deck, ...l };
}

describe("lireApkg", { timeout: 30_000 }, () => {
  it("reads the newest collection, zstd-compressed, beside a dummy older one, and leaves .import empty", async () => {
    const { deck, hote } = await lire({
      "collection.anki2": await collection11({ notes: [{ id: 9, mid: 1, flds: ["Please update to the latest Anki version", ""] }] }),
      "collection.anki21b": zstdBrut(await collection18(CONTENU)),
    });
    expect(deck.source).toBe("apkg");
    expect(deck.name).toBe("Cardio / ECG");
    expect(deck.notes).toEqual([
      {
        type: "basic",
        fields: { front: "Onde P", back: "Dépolarisation auriculaire", extra: "<b>Source</b> : Cours 3<br>sans nom" },
        tags: ["ecg", "cardio"],
      },
    ]);
    expect([...hote.fichiers.keys()]).toEqual([]);
  });

  it.each([
    ["older schema, two levels", "11", { 5: "Cardio::ECG" }, "Paquet.apkg", "Cardio / ECG"],
    ["newer schema keeps the first level", "18", { 5: "Cardio\u001fECG" }, "Paquet.apkg", "Cardio"],
    ["no deck: the file name", "11", {}, "Révisions.APKG", "Révisions"],
    ["no deck, no name", "18", {}, ".apkg", "Deck Anki"],
    ["blank deck name", "11", { 5: "  " }, "Mon paquet.apkg", "Mon paquet"],
  ] as const)("names the deck: %s", async (_, schema, decks, nom, attendu) => {
    const c = { ...CONTENU, decks };
    const col = schema === "11" ? await collection11(c) : await collection18(c);
    const { deck } = await lire({ [schema === "11" ? "collection.anki2" : "collection.anki21"]: col }, nom);
    expect(deck.name).toBe(attendu);
  });

  it.each([
    ["JSON", () => strToU8(JSON.stringify({ 0: "a.png", 1: "b.jpg" })), ["a.png", "b.jpg"]],
    ["zstd protobuf with an unnamed entry 1", () => zstdBrut(carteProtobuf(["a.png", "", "c.webp"])), ["a.png", "c.webp"]],
  ] as const)("reads the media map: %s, compressed entries too", async (_, carte, noms) => {
    const { deck } = await lire({
      "collection.anki21": await collection11(CONTENU),
      media: carte(),
      "0": Uint8Array.of(1, 2),
      "1": zstdBrut(Uint8Array.of(3, 4)),
      "2": Uint8Array.of(5),
      "../evil": Uint8Array.of(6),
    });
    expect([...deck.media.keys()]).toEqual(noms);
    expect(deck.media.get("a.png")).toEqual({ name: "a.png", bytes: Uint8Array.of(1, 2), mime: "image/png" });
    if ((noms as readonly string[]).includes("b.jpg")) expect(deck.media.get("b.jpg")?.bytes).toEqual(Uint8Array.of(3, 4));
    if ((noms as readonly string[]).includes("c.webp")) expect(deck.media.get("c.webp")?.mime).toBe("image/webp");
  });

  it("counts the pictures its media map names but the package lacks", async () => {
    const { deck } = await lire({
      "collection.anki21": await collection11(CONTENU),
      media: strToU8(JSON.stringify({ 0: "a.png", 1: "absente.jpg", 2: "", 7: "perdue.png" })),
      "0": Uint8Array.of(1, 2),
    });
    expect([...deck.media.keys()]).toEqual(["a.png"]);
    expect(deck.mediaManquants).toBe(2);
  });

  it("gives scheduling only when the collection holds progress, matching cards to template indices", async () => {
    const cloze = 20;
    const contenu: ContenuAnki = {
      modeles: { [BASIQUE]: ["Front", "Back"], [cloze]: ["Text", "Extra"] },
      notes: [
        { id: 1, mid: BASIQUE, flds: ["Q", "R"] },
        { id: 2, mid: BASIQUE, flds: ["Q2", "R2"] },
        { id: 3, mid: cloze, flds: ["{{c2::a}} {{c5::b}}", ""] },
      ],
      cartes: [
        { id: 11, nid: 1, ord: 0 },
        { id: 12, nid: 1, ord: 1 },
        { id: 21, nid: 2, ord: 0 },
        { id: 35, nid: 3, ord: 4 },
      ],
      schedVer: 1,
    };
    const sansProgres = await lire({ "collection.anki2": await collection11(contenu) });
    expect(sansProgres.deck.notes.map((n) => [n.type, n.scheduling])).toEqual([
      ["basic_reversed", undefined],
      ["basic", undefined],
      ["cloze", undefined],
    ]);

    for (const progres of [{ reponses: [{ id: 5000, cid: 12, ease: 3, type: 0, time: 8000 }] }, { cartes: contenu.cartes!.map((k) => (k.id === 21 ? { ...k, queue: -1 } : k)) }]) {
      const { deck, appels } = await lire({ "collection.anki2": await collection11({ ...contenu, ...progres, crt: 1_500_000_000 }) });
      expect(deck.notes.map((n) => n.scheduling?.map((s) => s?.state ?? null))).toEqual([
        ["carte 11", "carte 12"],
        ["carte 21"],
        [null, "carte 35"],
      ]);
      expect(appels.every((a) => a.crt === 1_500_000_000 && a.v1)).toBe(true);
      if ("reponses" in progres) expect(deck.notes[0].scheduling?.[1]?.reviews?.map((r) => r.rating)).toEqual([3]);
    }
  });

  it("marks a WAL copy's side files and removes them too; .import is empty after a failure", async () => {
    const { hote } = await lire({ "collection.anki21": await collection18(CONTENU, { wal: true }) });
    expect([...hote.fichiers.keys()]).toEqual([]);

    const l = lecteur();
    await expect(l.lireApkg(fichier("x.apkg", paquet({ "collection.anki21b": Uint8Array.of(0x28, 0xb5, 0x2f, 0xfd, 0xa0) })))).rejects.toMatch(
      /^décompression zstd échouée : /,
    );
    await expect(l.lireApkg(fichier("x.apkg", paquet({ "collection.anki2": strToU8("ceci n'est pas une base") })))).rejects.toThrow(
      "file is not a database",
    );
    expect([...l.hote.fichiers.keys()]).toEqual([]);
  });

  it("ends with the host's words when the host stops one query, instead of reading on without its rows", async () => {
    const arret = "lecture de la base arrêtée au-delà du nombre de lignes permis : 3000000";
    for (const table of ["notes", "cards", "revlog"]) {
      const l = lecteur();
      const lire = l.hote.commandes.sqlite_query_file;
      l.hote.commandes.sqlite_query_file = async (a) => {
        if (String(a.sql).includes(`FROM ${table}`)) throw arret;
        return lire(a);
      };
      await expect(l.lireApkg(fichier("x.apkg", paquet({ "collection.anki21": await collection11(CONTENU) })))).rejects.toThrow(arret);
      expect(l.hote.fichiers.size).toBe(0);
    }
  });

  it("answers a collection that is no database, or has none of Anki's tables, in its own words in French and English", async () => {
    const en = traducteur("en", dictionnaireAnglais());
    const vide = await sqlJs().then((SQL) => {
      const db = new SQL.Database();
      db.run("CREATE TABLE autre (x)");
      const b = db.export();
      db.close();
      return b;
    });
    const cas: [Uint8Array, string, string][] = [
      [
        strToU8("ceci n'est pas une base, vraiment pas, même en la relisant"),
        "paquet Anki illisible, sa collection est abîmée ou n'est pas une base de données : file is not a database",
        "unreadable Anki package, its collection is damaged or not a database: file is not a database",
      ],
      [
        vide,
        "paquet Anki illisible, sa collection n'a pas les tables d'Anki : no such table: col",
        "unreadable Anki package, its collection lacks Anki's tables: no such table: col",
      ],
    ];
    for (const [collection, francais, anglais] of cas) {
      const l = lecteur();
      const erreur = await l.lireApkg(fichier("x.apkg", paquet({ "collection.anki2": collection }))).then(
        () => "lu",
        (e: Error) => e.message,
      );
      expect(erreur).toBe(francais);
      expect(en.traduireMessage(erreur)).toBe(anglais);
      expect(l.hote.fichiers.size).toBe(0);
    }
  });

  it("refuses what is no package and writes nothing", async () => {
    const complet = paquet({ "collection.anki2": await collection11(CONTENU) });
    const cas: [Uint8Array, RegExp][] = [
      // Said in the app's words, not the inflater's.
      [strToU8("bonjour"), /^archive zip illisible$/],
      [complet.slice(0, complet.length - 30), /^archive zip illisible$/],
      [paquet({ media: strToU8("{}") }), /^archive \.apkg invalide : aucune collection Anki trouvée$/],
    ];
    for (const [octets, erreur] of cas) {
      const l = lecteur();
      await expect(l.lireApkg(fichier("x.apkg", octets))).rejects.toThrow(erreur);
      expect(l.hote.fichiers.size).toBe(0);
    }
  });
});

describe("convertirNote", () => {
  it.each([
    ["all blank", [" ", ""], [], null],
    ["blank first field", ["", "Recto", "Verso"], ["A", "B", "C"], { type: "basic", fields: { front: "Recto", back: "Verso" } }],
    ["front only", ["Recto", " "], [], { type: "basic", fields: { front: "Recto", back: "" } }],
    [
      "cloze with its extra",
      ["Avant", "Le {{c1::cœur}} bat", " ", "Après"],
      [],
      { type: "cloze", fields: { text: "Le {{c1::cœur}} bat", extra: "Avant<br>Après" } },
    ],
    [
      "occlusion, shapes and a literal %",
      [
        "{{c2::image-occlusion:ellipse:left=.5:top=.1:rx=.1:ry=.05:oi=1}}{{c1::image-occlusion:rect:left=.1:top=.2:width=.3:height=.4:oi=1}}" +
          "{{c3::image-occlusion:polygon:points=.1,.2 .3,.6 .2,.1:oi=1}}{{c4::image-occlusion:rect:left=x:top=0:width=1:height=1}}{{c5::image-occlusion:star:left=0}}",
        '<img src="dose%2050%.png">',
        "En-tête",
        "",
        "Commentaire",
      ],
      [],
      {
        type: "image_occlusion",
        fields: {
          image: "dose%2050%.png",
          extra: "En-tête",
          mode: "hideAll",
          occlusions: [
            { id: "a1", x: 0.1, y: 0.2, w: 0.3, h: 0.4, g: 1 },
            { id: "a2", x: 0.5, y: 0.1, w: 0.2, h: 0.1, g: 2 },
            { id: "a3", x: 0.1, y: 0.1, w: expect.closeTo(0.2, 9), h: expect.closeTo(0.5, 9), g: 3 },
          ],
        },
      },
    ],
  ] as const)("%s", (_, champs, noms, attendu) => {
    expect(convertirNote(champs.join("\u001f"), noms, [])).toEqual(attendu);
  });

  it.each([
    ["two masks share a number: group", "{{c1::image-occlusion:rect:left=.1:top=.1:width=.1:height=.1}}{{c1::image-occlusion:rect:left=.2:top=.2:width=.1:height=.1}}{{c2::image-occlusion:rect:left=.3:top=.3:width=.1:height=.1}}", "group", undefined],
    ["distinct, no oi=1: hideOne", "{{c1::image-occlusion:rect:left=.1:top=.1:width=.1:height=.1}}", "hideOne", undefined],
    ["pixels", "{{c1::image-occlusion:rect:left=10:top=20:width=30:height=40:oi=1}}", "hideAll", true],
  ])("occlusion mode: %s", (_, texte, mode, pixels) => {
    const n = convertirNote(`${texte}\u001f<img src="a%20b.png">`, [], ["t"]);
    expect(n?.fields.mode).toBe(mode);
    expect(n?.fields.image).toBe("a b.png");
    expect(n?.fields.occlusionsEnPixels).toBe(pixels);
    expect(n?.tags).toEqual(["t"]);
  });
});
