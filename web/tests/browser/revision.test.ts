// The review screen against the real host: sessions by the keyboard, with
// the stored card and log rows checked after each step, deletions, the card
// kinds, the end screen's paragraphs, in French and English, on a fixed
// Paris morning. Each test has a vault and a profile of its own.
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer } from "./navigateur";
import { carteSemee, deckSeme, imagePng, lignesEnBase, noteSemee, ouvrirCoffreSeme, reglagesDeck, type Lignes } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;

// Tuesday 3 March 2026, 10:00 in Paris.
const MAINTENANT = new Date("2026-03-03T09:00:00.000Z");
let compteur = 0;
// Each test opens a vault of its own and walks a whole session.
const UNE_MINUTE = 60_000;

/** Notes written one second apart, so that the writing order is theirs. */
const ecrite = (i: number) => new Date(Date.parse("2026-03-01T08:00:00.000Z") + i * 1000).toISOString();

async function coffre(lignes: Lignes, langue: "fr" | "en" = "fr", fichiers?: Record<string, Buffer>): Promise<Page> {
  const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, {
    dossier: join(essai.harnais.home, `Coffre révision ${++compteur}`),
    lignes,
    langue,
    horloge: MAINTENANT,
    fichiers,
  });
  fenetres.push(f);
  // A step that fails says which, well inside the test's own time.
  f.page.setDefaultTimeout(12_000);
  return f.page;
}

/** Polls the vault's database until the check passes (the writes are queued). */
async function enBase<T>(page: Page, sql: string, verifier: (rows: Record<string, unknown>[]) => T | Promise<T>): Promise<T> {
  let derniere: unknown;
  for (let i = 0; i < 60; i++) {
    const rows = await lignesEnBase(page, sql);
    try {
      return await verifier(rows);
    } catch (e) {
      derniere = e;
      await page.waitForTimeout(50);
    }
  }
  throw derniere;
}

const carteEnBase = (page: Page, id: string) =>
  lignesEnBase(page, `SELECT state, suspended, reps FROM cards WHERE id = '${id}'`).then((r) => r[0]);
const journaux = (page: Page) => lignesEnBase(page, "SELECT card_id, rating FROM review_logs ORDER BY reviewed_at, rowid");

function basiques(deckId: string, textes: [string, string][], premier = 0): Lignes {
  return {
    notes: textes.map(([front, back], i) =>
      noteSemee(`${deckId}-n${i + premier}`, deckId, "basic", { front, back }, { created_at: ecrite(i + premier) }),
    ),
    cards: textes.map((_, i) => carteSemee(`${deckId}-c${i + premier}`, `${deckId}-n${i + premier}`)),
  };
}

const question = (page: Page) => page.locator(".review-question");

describe("a deck session by the keyboard", () => {
  it("reveals, rates by digit and by Enter, sets aside, buries, then undoes everything from the end screen", async () => {
    const page = await coffre({
      decks: [deckSeme("D", "Géographie")],
      study_config: [reglagesDeck("D")],
      ...basiques("D", [
        ["Capitale de la France ?", "Paris"],
        ["2 + 2 ?", "4"],
        ["Couleur du ciel ?", "Bleu"],
        ["Organe de la respiration ?", "Poumon"],
      ]),
    });
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await question(page).filter({ hasText: "Capitale de la France ?" }).waitFor();
    await page.locator(".review-progres", { hasText: "1 / 4" }).waitFor();
    await capturer(page, "revision-question");

    await page.keyboard.press("Space");
    await page.locator(".review-reponse", { hasText: "Paris" }).waitFor();
    // Digits do nothing on the question side, and act on the answer side.
    await capturer(page, "revision-reponse");
    await page.keyboard.press("1");
    await question(page).filter({ hasText: "2 + 2 ?" }).waitFor();
    await enBase(page, "SELECT card_id, rating FROM review_logs", (r) => expect(r).toEqual([{ card_id: "D-c0", rating: 1 }]));
    expect(await carteEnBase(page, "D-c0")).toMatchObject({ state: "learning", reps: 1 });

    await page.keyboard.press("2");
    await page.waitForTimeout(50);
    expect(await page.locator(".rating").count()).toBe(0);
    await page.keyboard.press("Space");
    await page.keyboard.press("Enter");
    await question(page).filter({ hasText: "Couleur du ciel ?" }).waitFor();
    await enBase(page, "SELECT card_id, rating FROM review_logs ORDER BY rowid", (r) =>
      expect(r.map((x) => x.rating)).toEqual([1, 3]),
    );

    await page.keyboard.press("s");
    await page.locator(".review-flash", { hasText: "Carte mise de côté" }).waitFor();
    await question(page).filter({ hasText: "Organe de la respiration ?" }).waitFor();
    await enBase(page, "SELECT suspended FROM cards WHERE id = 'D-c2'", (r) => expect(r[0].suspended).toBe(1));

    await page.keyboard.press("-");
    await page.getByRole("heading", { name: "Terminé" }).waitFor();
    await page.getByText("2 cartes révisées dans cette session.").waitFor();
    await page.getByText(/Prochaine révision dans/).waitFor();
    await enBase(page, "SELECT v FROM _meta WHERE k = 'enterrees'", (r) =>
      expect(JSON.parse(String(r[0].v))).toEqual({ jour: "2026-03-03", noteIds: ["D-n3"] }),
    );
    await capturer(page, "revision-fin");

    // Ctrl+Z on the end screen: the burial, then the set-aside, then the answer.
    await page.keyboard.press("Control+z");
    await question(page).filter({ hasText: "Organe de la respiration ?" }).waitFor();
    await page.locator(".review-flash", { hasText: "Notion déterrée." }).waitFor();
    await enBase(page, "SELECT v FROM _meta WHERE k = 'enterrees'", (r) => expect(JSON.parse(String(r[0].v)).noteIds).toEqual([]));
    await page.keyboard.press("Control+z");
    await question(page).filter({ hasText: "Couleur du ciel ?" }).waitFor();
    await enBase(page, "SELECT suspended FROM cards WHERE id = 'D-c2'", (r) => expect(r[0].suspended).toBe(0));
    await page.keyboard.press("Control+z");
    await page.locator(".review-reponse", { hasText: "4" }).waitFor();
    await enBase(page, "SELECT card_id FROM review_logs", (r) => expect(r).toEqual([{ card_id: "D-c0" }]));
    expect(await carteEnBase(page, "D-c1")).toMatchObject({ state: "new", reps: 0 });
    await page.locator(".review-flash", { hasText: "Note annulée" }).waitFor();
    expect((await journaux(page)).length).toBe(1);
  }, UNE_MINUTE);

  it("asks before deleting: declined keeps the note, confirmed deletes it and all its cards", async () => {
    const page = await coffre({
      decks: [deckSeme("D", "Cardio")],
      study_config: [reglagesDeck("D")],
      notes: [
        noteSemee("nc", "D", "cloze", { text: "Le {{c1::cœur}} a {{c2::quatre}} cavités." }, { created_at: ecrite(0) }),
        noteSemee("nb", "D", "basic", { front: "Valve mitrale ?", back: "Gauche" }, { created_at: ecrite(1) }),
      ],
      cards: [carteSemee("cc0", "nc", 0), carteSemee("cc1", "nc", 1), carteSemee("cb", "nb")],
    });
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await page.locator(".review-question .cloze-blank.active").waitFor();

    // Delete alone does nothing here; with Ctrl it asks.
    await page.keyboard.press("Delete");
    await page.keyboard.press("Backspace");
    await page.waitForTimeout(100);
    expect(await page.getByRole("dialog").count()).toBe(0);
    await page.keyboard.press("Control+Backspace");
    const boite = page.getByRole("dialog");
    await boite.getByText("Cette note et ses 2 cartes seront supprimées définitivement.", { exact: false }).waitFor();
    // The screen's keys are ignored while the question is open.
    await page.keyboard.press("s");
    await boite.getByRole("button", { name: "Annuler" }).click();
    await boite.waitFor({ state: "detached" });
    expect(await lignesEnBase(page, "SELECT id FROM cards ORDER BY id")).toEqual([{ id: "cb" }, { id: "cc0" }, { id: "cc1" }]);
    expect(await carteEnBase(page, "cc0")).toMatchObject({ suspended: 0 });

    await page.keyboard.press("Control+Delete");
    await boite.getByRole("button", { name: "Supprimer" }).click();
    await page.locator(".review-flash", { hasText: "Note supprimée — ses 2 cartes avec elle." }).waitFor();
    await question(page).filter({ hasText: "Valve mitrale ?" }).waitFor();
    await enBase(page, "SELECT id FROM cards UNION ALL SELECT id FROM notes", (r) => expect(r).toEqual([{ id: "cb" }, { id: "nb" }]));
  }, UNE_MINUTE);
});

describe("an occlusion card", () => {
  it("draws its picture exactly in its frame, each mask over its place, at 1280 × 860 and 900 × 600", async () => {
    const masques = [
      { id: "a", x: 0.05, y: 0.1, w: 0.3, h: 0.12, answer: "Aorte" },
      { id: "b", x: 0.6, y: 0.8, w: 0.35, h: 0.15, answer: "Veine cave" },
    ];
    const page = await coffre(
      {
        decks: [deckSeme("D", "Anatomie")],
        study_config: [reglagesDeck("D")],
        notes: [
          noteSemee("n0", "D", "image_occlusion", { imageKey: "img:coeur.png", mode: "hideAll", occlusions: masques }, { created_at: ecrite(0) }),
        ],
        cards: [carteSemee("c0", "n0"), carteSemee("c1", "n0", 1)],
      },
      "fr",
      // Taller than the review body lets other pictures be.
      { "_Images/coeur.png": imagePng(800, 600, [200, 120, 120]) },
    );
    // Where the picture and its masks are drawn, in pixels of the window.
    const mesure = () =>
      page.evaluate(() => {
        const r = (el: Element) => {
          const b = el.getBoundingClientRect();
          return { x: b.left, y: b.top, w: b.width, h: b.height };
        };
        const img = document.querySelector<HTMLImageElement>(".occ-review .occ-image")!;
        return {
          charge: img.complete && img.naturalWidth === 800,
          image: r(img),
          cadre: r(document.querySelector(".occ-review .occ-cadre")!),
          masques: [...document.querySelectorAll(".occ-review .occ-masque")].map(r),
          textes: [...document.querySelectorAll(".occ-review .occ-masque")].map((m) => m.textContent),
        };
      });
    const verifier = async (revele: boolean) => {
      await page.waitForFunction(() => {
        const i = document.querySelector<HTMLImageElement>(".occ-review .occ-image");
        return i !== null && i.complete && i.naturalWidth === 800 && i.parentElement!.hasAttribute("style");
      });
      const m = await mesure();
      for (const k of ["x", "y", "w", "h"] as const) expect(Math.abs(m.image[k] - m.cadre[k])).toBeLessThan(1);
      expect(m.image.w / m.image.h).toBeCloseTo(800 / 600, 2);
      // Each mask covers the part of the picture it hides.
      masques.forEach((q, i) => {
        expect(Math.abs(m.masques[i].x - (m.image.x + q.x * m.image.w))).toBeLessThan(1.5);
        expect(Math.abs(m.masques[i].y - (m.image.y + q.y * m.image.h))).toBeLessThan(1.5);
        expect(Math.abs(m.masques[i].w - q.w * m.image.w)).toBeLessThan(1.5);
        expect(Math.abs(m.masques[i].h - q.h * m.image.h)).toBeLessThan(1.5);
      });
      // The question side names nothing; the answer side only the tested mask.
      expect(m.textes).toEqual(revele ? ["Aorte", ""] : ["", ""]);
    };

    for (const [largeur, hauteur] of [[1280, 860], [900, 600]] as const) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.goto(new URL("/flashcards/D/review", page.url()).href);
      await page.locator(".occ-review").waitFor();
      await verifier(false);
      await capturer(page, `revision-occlusion-question-${largeur}`);
      await page.keyboard.press("Space");
      await page.locator(".rating").first().waitFor();
      await verifier(true);
      await capturer(page, `revision-occlusion-reponse-${largeur}`);
    }
    await page.emulateMedia({ colorScheme: "dark" });
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await page.locator(".occ-review").waitFor();
    await verifier(false);
    await capturer(page, "revision-occlusion-question-sombre");
  }, 2 * UNE_MINUTE);
});

describe("the rating buttons", () => {
  it("say what each rating does however long after the queue was built the card comes up", async () => {
    const page = await coffre({
      decks: [deckSeme("D", "Cardio")],
      study_config: [reglagesDeck("D")],
      ...basiques("D", [
        ["Nerf du cœur ?", "Vague"],
        ["Onde P ?", "Oreillettes"],
      ]),
    });
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await question(page).filter({ hasText: "Nerf du cœur ?" }).waitFor();
    const delais = () => page.locator(".rating .review-note-delai").allTextContents();
    const attendus = ["1 min · 1", "5 min · 2", "10 min · 3"];

    // The queue was built at 10:00; the first card is answered at 10:02:30,
    // the second at 10:20.
    for (const [minutes, carte] of [[2.5, "D-c0"], [20, "D-c1"]] as const) {
      const t = MAINTENANT.getTime() + minutes * UNE_MINUTE;
      await page.clock.setFixedTime(t);
      await page.keyboard.press("Space");
      await page.locator(".rating").first().waitFor();
      expect((await delais()).slice(0, 3)).toEqual(attendus);
      await page.keyboard.press("3");
      // What "Bien 10 min" stored.
      await enBase(page, `SELECT due FROM cards WHERE id = '${carte}'`, (r) =>
        expect(Date.parse(String(r[0].due)) - t).toBe(10 * UNE_MINUTE),
      );
    }
  }, UNE_MINUTE);
});

describe("card kinds", () => {
  it("type-in comparison, cloze gaps, occlusion masks, contexts, tags, and the lightbox with its Escape", async () => {
    const page = await coffre(
      {
        decks: [deckSeme("D", "Pharmaco", { badge: "S2", badge_couleur: "#c4145d" })],
        study_config: [reglagesDeck("D")],
        notes: [
          noteSemee("n0", "D", "basic", { front: "Anticoagulant injectable ?", back: "<b>heparine</b>", typein: true }, { created_at: ecrite(0) }),
          noteSemee("n1", "D", "cloze", { text: "Le {{c1::cœur::organe}} bat." }, { created_at: ecrite(1) }),
          noteSemee(
            "n2",
            "D",
            "image_occlusion",
            { imageKey: "img:schema.png", mode: "hideAll", occlusions: [{ x: 0.1, y: 0.2, w: 0.3, h: 0.2, answer: "Aorte" }] },
            { created_at: ecrite(2) },
          ),
          noteSemee(
            "n3",
            "D",
            "basic",
            {
              front: "Énergie de repos ?",
              back: 'E = $mc^2$ <img data-mkey="img:schema.png">',
              extra: "Einstein, 1905",
              context: [{ label: "Source", html: "Annalen der Physik" }, { html: "Sans titre" }, { label: "cassé" }],
              tags: ["physique", "formule", "bonus"],
            },
            { created_at: ecrite(3) },
          ),
        ],
        cards: [carteSemee("c0", "n0"), carteSemee("c1", "n1"), carteSemee("c2", "n2"), carteSemee("c3", "n3")],
      },
      "fr",
      { "_Images/schema.png": imagePng(320, 200, [120, 170, 220]) },
    );
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await page.locator(".review-type", { hasText: "Saisie" }).waitFor();
    await page.locator(".vgn-tag", { hasText: "S2" }).waitFor();
    const champ = page.getByPlaceholder("Tape la réponse…");
    expect(await champ.evaluate((el) => el === document.activeElement)).toBe(true);
    // Digits and letters typed in the field are typing, not commands.
    await champ.pressSequentially("hepar1s");
    expect(await champ.inputValue()).toBe("hepar1s");
    await champ.press("Backspace");
    await champ.press("Backspace");
    await champ.press("Enter");
    await page.locator(".review-diff").waitFor();
    expect(await page.locator(".review-diff .d-ok").count()).toBe(5);
    expect(await page.locator(".review-diff .d-miss").allTextContents()).toEqual(["i", "n", "e"]);
    await page.keyboard.press("3");

    await page.locator(".review-question .cloze-blank.active", { hasText: "organe" }).waitFor();
    await page.keyboard.press("Space");
    await page.locator(".review-reponse .cloze-answer", { hasText: "cœur" }).waitFor();
    await page.keyboard.press("3");

    await page.locator(".occ-review").waitFor();
    await page.keyboard.press("Space");
    await page.locator(".occ-review", { hasText: "Aorte" }).waitFor();
    await page.keyboard.press("3");

    await question(page).filter({ hasText: "Énergie de repos ?" }).waitFor();
    await page.keyboard.press("Space");
    await page.locator(".review-reponse .katex").waitFor();
    await page.locator(".review-extra", { hasText: "Einstein, 1905" }).waitFor();
    expect(await page.locator(".review-contexte-bouton").allTextContents()).toEqual(["▸ Source", "▸ Contexte"]);
    await page.keyboard.press("h");
    await page.locator(".review-contexte-corps", { hasText: "Annalen der Physik" }).waitFor();
    expect(await page.locator(".review-carte-corps .review-tag").allTextContents()).toEqual(["#physique", "#formule", "#bonus"]);
    await page.locator(".review-carte-tete", { hasText: "physique · formule" }).waitFor();
    // Its source was resolved when the batch was prepared.
    await page.waitForFunction(() => {
      const i = document.querySelector<HTMLImageElement>(".review-reponse img");
      return i !== null && i.complete && i.naturalWidth === 320;
    });
    await page.locator(".review-reponse img").click();
    await page.locator(".lightbox").getByText("Clic ou Échap pour fermer").waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".lightbox").waitFor({ state: "detached" });
    await page.waitForTimeout(50);
    expect(new URL(page.url()).pathname).toBe("/flashcards/D/review");
    await page.keyboard.press("Escape");
    await page.waitForURL((u) => u.pathname !== "/flashcards/D/review");
  }, UNE_MINUTE);
});

describe("the end screen", () => {
  it("explains the caps and the siblings kept for tomorrow, then reviews them anyway", async () => {
    const vue = (id: string, note: string, t: number, extra: Record<string, unknown> = {}) =>
      carteSemee(id, note, 0, {
        state: "review",
        due: new Date(MAINTENANT.getTime() - t * 3_600_000).toISOString(),
        stability: 10,
        difficulty: 5,
        elapsed_days: 10,
        scheduled_days: 10,
        reps: 3,
        last_review: "2026-02-21T09:00:00.000Z",
        ...extra,
      });
    const page = await coffre({
      decks: [deckSeme("D", "Néphro")],
      study_config: [reglagesDeck("D", { new_per_day: 1, bury_siblings: true })],
      notes: [
        noteSemee("n1", "D", "cloze", { text: "{{c1::Rein}} et {{c2::uretère}}" }, { created_at: ecrite(0) }),
        noteSemee("n2", "D", "basic", { front: "Néphron ?", back: "Unité" }, { created_at: ecrite(1) }),
        noteSemee("n3", "D", "basic", { front: "Glomérule ?", back: "Filtre" }, { created_at: ecrite(2) }),
      ],
      cards: [vue("c1a", "n1", 5), vue("c1b", "n1", 4, { template_index: 1 }), carteSemee("c2", "n2"), carteSemee("c3", "n3")],
    });
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await page.locator(".review-progres", { hasText: "1 / 2" }).waitFor();
    for (let i = 0; i < 2; i++) {
      await page.locator(".review-reveler").click();
      await page.locator(".rating.r3").click();
    }
    await page.getByText("Plafond du jour atteint : 1 nouvelle reste due.").waitFor();
    await page.getByRole("link", { name: "Régler les plafonds" }).waitFor();
    await page
      .getByText(
        "1 carte de notions déjà vues aujourd'hui est gardée pour demain : répondre six fois à la même notion dans la journée fait croire qu'on la sait.",
      )
      .waitFor();
    await capturer(page, "revision-fin-plafonds");
    await page.getByRole("button", { name: "Les réviser quand même" }).click();
    await page.locator(".review-question .cloze-blank.active", { hasText: "…" }).waitFor();
    await page.locator(".review-progres", { hasText: "1 / 1" }).waitFor();
    await page.keyboard.press("Space");
    await page.locator(".review-reponse .cloze-answer", { hasText: "uretère" }).waitFor();
  }, UNE_MINUTE);

  it("a band filter with nothing to do says so, and 'Voir toutes les cartes' drops it", async () => {
    const page = await coffre({
      decks: [deckSeme("D", "Hémato")],
      study_config: [reglagesDeck("D")],
      ...basiques("D", [["Plaquettes ?", "Hémostase"]]),
    });
    await page.goto(new URL("/flashcards/D/review?tranches=difficile", page.url()).href);
    await page.getByText("Rien à faire aujourd'hui dans les tranches choisies (difficiles).").waitFor();
    await page.getByRole("button", { name: "Voir toutes les cartes" }).click();
    await question(page).filter({ hasText: "Plaquettes ?" }).waitFor();
    expect(new URL(page.url()).search).toBe("");
    // The band bar: with no filter, a band click keeps it alone.
    await page.locator(".review-tranche", { hasText: "Nouvelles" }).click();
    await page.waitForURL((u) => u.search === "?tranches=nouvelle");
    await question(page).filter({ hasText: "Plaquettes ?" }).waitFor();
  }, UNE_MINUTE);
});

describe("in English", () => {
  it("shows the review and its end in English", async () => {
    const page = await coffre(
      {
        decks: [deckSeme("D", "Anatomy")],
        study_config: [reglagesDeck("D")],
        ...basiques("D", [["Femur?", "Thigh bone"]]),
      },
      "en",
    );
    await page.goto(new URL("/flashcards/D/review", page.url()).href);
    await page.getByRole("button", { name: "Show the answer" }).click();
    expect(await page.locator(".rating .review-note-mot").allTextContents()).toEqual(["Again 1", "Hard 2", "Good 3", "Easy 4"]);
    await page.locator(".rating.r4").click();
    await page.getByText("1 card reviewed in this session.").waitFor();
    await page.getByRole("button", { name: "Review again" }).waitFor();
    await page.getByRole("link", { name: "← Back to the decks" }).waitFor();
    await capturer(page, "revision-fin-anglais");
  }, UNE_MINUTE);
});

describe("the exam-term page", () => {
  it("chooses decks by group and one by one, takes a custom size, runs the mixed session and shuffles again", async () => {
    const cartes = (deckId: string, n: number) => basiques(deckId, Array.from({ length: n }, (_, i) => [`${deckId} ${i + 1} ?`, "R"]));
    const lots = [cartes("ecg", 3), cartes("ic", 2), cartes("rein", 4), cartes("libre", 1)];
    const page = await coffre({
      academic_years: [{ id: "a2", label: "DFGSM2", position: 0 }],
      semesters: [{ id: "s1", year_id: "a2", label: "S1", position: 0 }],
      subjects: [
        { id: "cardio", semester_id: "s1", name: "Cardio", color: "#d9480f", position: 0 },
        { id: "nephro", semester_id: "s1", name: "Néphro", color: null, position: 1 },
      ],
      chapters: [{ id: "ch-ic", subject_id: "cardio", name: "Insuffisance cardiaque", position: 0 }],
      decks: [
        deckSeme("ecg", "ECG", { subject_id: "cardio", position: 0 }),
        deckSeme("ic", "Insuffisance", { chapter_id: "ch-ic", position: 1 }),
        deckSeme("rein", "Rein", { subject_id: "nephro", position: 2 }),
        deckSeme("libre", "Divers", { position: 3 }),
        deckSeme("vide", "Vide", { subject_id: "cardio", position: 4 }),
      ],
      notes: lots.flatMap((l) => l.notes),
      cards: lots.flatMap((l) => l.cards),
    });
    await page.goto(new URL("/flashcards/partiels", page.url()).href);
    await page.getByRole("heading", { name: "Réviser partiels" }).waitFor();
    expect(await page.locator(".pt-groupe-nom").allTextContents()).toEqual(["Cardio · DFGSM2 S1", "Néphro · DFGSM2 S1", "Sans matière"]);
    expect(await page.locator(".pt-deck-nom").allTextContents()).toEqual(["ECG", "Insuffisance", "Rein", "Divers"]);
    const lancer = page.locator(".pt-lancer");
    expect(await lancer.isDisabled()).toBe(true);

    await page.getByRole("checkbox", { name: "Cardio · DFGSM2 S1" }).click();
    await page.getByRole("checkbox", { name: /Divers/ }).click();
    await lancer.getByText("Mélanger 6 cartes").waitFor();
    await lancer.getByText("3 decks · 6 au total").waitFor();
    // One deck of the group taken off leaves the group's box half-ticked.
    await page.getByRole("checkbox", { name: /ECG/ }).click();
    expect(await page.getByRole("checkbox", { name: "Cardio · DFGSM2 S1" }).getAttribute("aria-checked")).toBe("mixed");
    await page.getByRole("checkbox", { name: "Cardio · DFGSM2 S1" }).click();
    const taille = page.getByLabel("Taille personnalisée");
    await taille.fill("4.4");
    await lancer.getByText("Mélanger 4 cartes").waitFor();
    await capturer(page, "partiels");

    await lancer.click();
    await page.waitForURL((u) => u.pathname === "/flashcards/mix" && u.search === "?decks=ecg,ic,libre&size=4");
    await page.locator(".review-progres", { hasText: "1 / 4" }).waitFor();
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Space");
      await page.keyboard.press("4");
    }
    await page.getByText("Session de révision partiels terminée.").waitFor();
    await page.getByRole("link", { name: "← Choisir d'autres decks" }).waitFor();
    await enBase(page, "SELECT count(*) AS n FROM review_logs", (r) => expect(r[0].n).toBe(4));
    await page.getByRole("button", { name: "Remélanger" }).click();
    // A new sample: the notes answered today stay out while the global settings bury siblings.
    await page.locator(".review-progres", { hasText: "1 / 2" }).waitFor();
    expect(await question(page).textContent()).toMatch(/^(ecg|ic|libre) \d \?$/);
  }, UNE_MINUTE);
});

describe("the study tab of the settings", () => {
  it("stores a cap, asks about the courses' rhythm after a retention gesture, and goes back to the defaults", async () => {
    const page = await coffre({ decks: [deckSeme("D", "Cardio")] });
    const globale = () =>
      lignesEnBase(page, "SELECT new_per_day, reviews_per_day, target_retention, leech_threshold FROM study_config WHERE deck_id IS NULL");
    const sequenceJ = () => lignesEnBase(page, "SELECT sequence FROM j_reglages WHERE id = 'defaut'");
    await page.getByRole("button", { name: /^Réglages/ }).first().click();
    await page.getByRole("tab", { name: "Étude" }).click();
    const panneau = page.locator(".etu");
    await panneau.getByText("Rythme commun aux cartes et aux cours").waitFor();

    await page.getByLabel("Nouvelles cartes par jour").fill("35");
    await enBase(page, "SELECT new_per_day FROM study_config WHERE deck_id IS NULL", (r) => expect(r).toEqual([{ new_per_day: 35 }]));

    const curseur = page.getByRole("slider", { name: "Exigence de mémorisation" });
    await curseur.focus();
    await page.keyboard.press("ArrowRight");
    const question = page.getByRole("dialog", { name: "Changer aussi le rythme de tes cours ?" });
    await question.waitFor();
    await capturer(page, "reglages-etude-question");
    await question.getByRole("button", { name: "Annuler" }).click();
    await panneau.getByText("90 %").waitFor();
    await enBase(page, "SELECT target_retention FROM study_config WHERE deck_id IS NULL", (r) => expect(r[0].target_retention).toBe(0.9));
    expect(await sequenceJ()).toEqual([]);

    await curseur.focus();
    await page.keyboard.press("ArrowRight");
    await question.getByRole("button", { name: "Changer pour tous" }).click();
    await enBase(page, "SELECT target_retention FROM study_config WHERE deck_id IS NULL", (r) => expect(r[0].target_retention).toBe(0.91));
    const [{ sequence }] = await enBase(page, "SELECT sequence FROM j_reglages WHERE id = 'defaut'", (r) => {
      expect(r).toHaveLength(1);
      return r;
    });
    expect(JSON.parse(String(sequence))[0]).toBe(0);
    expect(await panneau.getByText("Tes cours en méthode des J suivent encore").count()).toBe(0);
    await capturer(page, "reglages-etude");

    await panneau.getByRole("button", { name: "Revenir aux valeurs par défaut" }).click();
    await enBase(page, "SELECT 1", async () =>
      expect(await globale()).toEqual([{ new_per_day: 20, reviews_per_day: 200, target_retention: 0.9, leech_threshold: 8 }]),
    );
    expect(await sequenceJ()).toEqual([{ sequence }]);
    expect(await page.getByLabel("Nouvelles cartes par jour").inputValue()).toBe("20");
  }, UNE_MINUTE);
});
