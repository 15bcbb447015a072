// Deck files through the real host (the stdio harness over a scratch
// vault): importing a 10,000-note deck zip with 300 pictures, writing the
// folders of 100 decks, and one watcher pass after a single note edit.
// Prints figures; it is not a test. Goals: the import under 4 s, all
// folders under 3 s, the pass under 150 ms writing one deck.json and no
// picture.
import { appels, dom, durees, harness } from "./hoteDecks";
import { zipSync } from "fflate";
import { flushLocalWrites, initLocalDB, nouvelId, removeDeckCascade, withBulkWrites, writeRow } from "../src/lib/localdb";
import { creerSurveillanceDesDecks, writeAllDeckFolders } from "../src/lib/decks/deckFile";
import { importDeckFile } from "../src/lib/decks/importDeck";

const NOTES = 10_000;
const IMAGES = 300;
const DECKS = 100;
const NOTES_PAR_DECK = 100;

const s = (ms: number) => `${(ms / 1000).toFixed(3)} s`;
const PNG = Uint8Array.from(
  atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="),
  (c) => c.charCodeAt(0),
);

function grosDeck(): Uint8Array {
  const media = Array.from({ length: IMAGES }, (_, i) => `schema-${i}.png`);
  const notes = Array.from({ length: NOTES }, (_, i) => ({
    type: i % 5 === 0 ? "cloze" : "basic",
    fields:
      i % 5 === 0
        ? { text: `Le {{c1::ventricule ${i}}} éjecte le sang <b>oxygéné</b>. <img src="media/${media[i % IMAGES]}">`, extra: "" }
        : { front: `Question ${i} <img src="media/${media[i % IMAGES]}">`, back: `Réponse <i>${i}</i>` },
    tags: ["cardio"],
  }));
  const fichier = { format: "tressin-deck", version: 1, deck: { name: "Gros deck" }, media, notes, exportedAt: new Date().toISOString() };
  const entrees: Record<string, Uint8Array | [Uint8Array, { level: 0 }]> = {
    "Gros deck/deck.json": new Uint8Array(new TextEncoder().encode(JSON.stringify(fichier, null, 2))),
  };
  for (const m of media) entrees[`Gros deck/media/${m}`] = [PNG, { level: 0 }];
  return zipSync(entrees);
}

export async function main(): Promise<void> {
  try {
    const racine = harness.folder("Coffre bench decks");
    dom.window.localStorage.setItem("tressin.vaultRoot", racine);
    if ((await initLocalDB()).status !== "ready") throw new Error("le coffre ne s'ouvre pas");

    const zip = grosDeck();
    appels.clear();
    durees.clear();
    let t = performance.now();
    const r = await importDeckFile({ name: "Gros deck.verolune.zip", size: zip.length, arrayBuffer: async () => zip.slice().buffer });
    const importMs = performance.now() - t;
    await flushLocalWrites();
    console.log(`import : ${r.notes} notes, ${r.cards} cartes, ${r.media} images en ${s(importMs)} (objectif : moins de 4 s ; ${s(performance.now() - t)} écritures en base comprises)`);

    console.log(`  attente du hôte : ${[...durees].filter(([c]) => appels.has(c)).map(([c, d]) => `${c} ${appels.get(c)} × ${s(d)}`).join(", ")}`);
    // Then 100 decks of 100 notes each, one picture per deck.
    await withBulkWrites(() => removeDeckCascade(r.deckId));
    const cle = `img:${nouvelId()}.png`;
    await harness.invoke("vault_write", { rel: `_Images/${cle.slice(4)}`, bytes: Array.from(PNG) });
    await withBulkWrites(async () => {
      for (let d = 0; d < DECKS; d++) {
        const deckId = `deck-bench-${d}`;
        await writeRow("decks", deckId, { name: `Deck ${d}`, position: d + 1 });
        for (let n = 0; n < NOTES_PAR_DECK; n++) {
          const fields = n === 0 ? { front: `<img data-mkey="${cle}"> ${d}`, back: "b" } : { front: `Recto ${d}.${n}`, back: `Verso ${n}` };
          await writeRow("notes", `note-${d}-${n}`, { deck_id: deckId, type: "basic", fields, created_at: new Date(Date.UTC(2026, 0, 1, 0, 0, n)).toISOString() });
        }
      }
    });
    await flushLocalWrites();
    t = performance.now();
    const rapport = await writeAllDeckFolders();
    console.log(`dossiers : ${rapport.ecrits} decks écrits, ${rapport.medias} images, en ${s(performance.now() - t)} (objectif : moins de 3 s)`);

    const surveillance = creerSurveillanceDesDecks();
    await surveillance.startDeckFolderWatch(new EventTarget());
    surveillance.arreter(new EventTarget());
    await writeRow("notes", "note-42-7", { fields: { front: "Recto modifié", back: "Verso" } });
    appels.clear();
    t = performance.now();
    await surveillance.rewriteChangedDeckFolders();
    const passe = performance.now() - t;
    console.log(
      `passe après une modification : ${passe.toFixed(1)} ms, ${appels.get("vault_write_text") ?? 0} deck.json et ${appels.get("vault_write") ?? 0} image écrits (objectif : moins de 150 ms, 1 et 0)`,
    );
  } finally {
    await harness.close();
  }
}
