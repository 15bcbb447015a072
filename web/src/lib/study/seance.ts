// A review session: a pure reducer over the session state, and the small
// controller that runs its effects (fetching the queue, writing answers,
// undo, preparing faces) through the operations it is given.
//
// Every rebuild of the queue takes a new generation number. A fetch, an
// answer's write or a preparation that answers for an older generation is
// dropped, so a restart never mixes in what an earlier run asked for.
import type { DailyCapsReport, StudyQueueItem, StudyQueueOptions, Portee } from "./file";
import type { ReviewResult, ReviewUndo } from "./moteur";
import type { GenreSeance } from "./revision";
import type { Tranche, TrancheCounts } from "./tranches";

export const LIMITE_SEANCE = 50;
export const LIMITE_REVISER = 200;
/** Cards left (the current one included) at which the next batch is asked for. */
export const SEUIL_BAS = 8;

export type EntreeAnnulation =
  | { kind: "review"; index: number; undo: ReviewUndo; noteId: string }
  | { kind: "suspend"; index: number; card: StudyQueueItem }
  | { kind: "enterrer"; index: number; noteId: string; cartes: StudyQueueItem[] };

export type Flash =
  | { type: "misDeCote" }
  | { type: "suspendu" }
  | { type: "enterre"; n: number }
  | { type: "supprime"; n: number }
  | { type: "suppressionEchouee" }
  | { type: "annule" }
  | { type: "remis" }
  | { type: "deterre" };

export interface ContexteFace {
  label: string;
  html: string;
}

export interface FacesPretes {
  front: string;
  back: string;
  extra: string;
  context: ContexteFace[];
}

export interface EtatSeance {
  genre: GenreSeance;
  tranches: ReadonlySet<Tranche> | null;
  generation: number;
  queue: StudyQueueItem[];
  position: number;
  revele: boolean;
  saisie: string;
  vus: ReadonlySet<string>;
  complete: boolean;
  chargement: boolean;
  /** Generation of the fetch under way, or null. */
  enVol: number | null;
  reviser: boolean;
  sansEnterrement: boolean;
  compte: number;
  debutSession: number;
  debutCarte: number;
  annulations: EntreeAnnulation[];
  flash: Flash | null;
  comptes: TrancheCounts | null;
  prochaine: { nextDue: string | null; scheduled: number } | null;
  plafonds: DailyCapsReport | null;
  faces: ReadonlyMap<string, FacesPretes>;
  ouverts: ReadonlySet<number>;
}

export function etatInitial(genre: GenreSeance, tranches: ReadonlySet<Tranche> | null, now: number): EtatSeance {
  return {
    genre,
    tranches,
    generation: 0,
    queue: [],
    position: 0,
    revele: false,
    saisie: "",
    vus: new Set(),
    complete: false,
    chargement: true,
    enVol: null,
    reviser: false,
    sansEnterrement: false,
    compte: 0,
    debutSession: now,
    debutCarte: now,
    annulations: [],
    flash: null,
    comptes: null,
    prochaine: null,
    plafonds: null,
    faces: new Map(),
    ouverts: new Set(),
  };
}

// ---- derived ----

export function carteCourante(e: EtatSeance): StudyQueueItem | undefined {
  return e.queue[e.position];
}

export function estFinie(e: EtatSeance): boolean {
  return !e.chargement && e.complete && e.position >= e.queue.length;
}

export function restantes(e: EtatSeance): number {
  return Math.max(0, e.queue.length - e.position);
}

/** Running low: the next batch is wanted now. */
export function basDeFile(e: EtatSeance): boolean {
  return !e.chargement && !e.complete && e.enVol === null && restantes(e) <= SEUIL_BAS;
}

export function porteeDe(genre: GenreSeance): Portee {
  if (genre.type === "deck") return { deckId: genre.deckId };
  if (genre.type === "mix") return { deckIds: genre.deckIds };
  return {};
}

export function optionsDeFile(e: EtatSeance): StudyQueueOptions {
  const g = e.genre;
  const base: StudyQueueOptions =
    g.type === "mix"
      ? { deckIds: g.deckIds, limit: g.size, cram: true, shuffle: true }
      : e.reviser
        ? { ...porteeDe(g), limit: LIMITE_REVISER, cram: true }
        : { ...porteeDe(g), limit: LIMITE_SEANCE };
  if (e.tranches) base.tranches = e.tranches;
  if (e.sansEnterrement) base.sansEnterrement = true;
  return base;
}

/** Whether a fetch that kept `nouvelles` new cards leaves the queue complete. */
function completeApres(e: EtatSeance, nouvelles: number): boolean {
  if (e.genre.type === "mix" || e.reviser) return true;
  return nouvelles === 0;
}

// ---- the reducer ----

export type Action =
  | { t: "demarrer"; now: number }
  | { t: "chercher"; reconstruire: boolean }
  | { t: "recu"; generation: number; reconstruire: boolean; items: StudyQueueItem[] }
  | { t: "echec"; generation: number }
  | { t: "reveler" }
  | { t: "saisir"; texte: string }
  | { t: "noter"; now: number }
  | { t: "pousser"; generation: number; entree: EntreeAnnulation; flash?: Flash }
  | { t: "mettreDeCote"; now: number }
  | { t: "enterrer"; now: number }
  | { t: "supprimer"; noteId: string; n: number; now: number }
  | { t: "flash"; generation: number; flash: Flash }
  | { t: "annuler"; now: number }
  | { t: "reviserANouveau"; now: number }
  | { t: "sansEnterrement"; now: number }
  | { t: "comptes"; generation: number; comptes: TrancheCounts }
  | { t: "prochaine"; generation: number; valeur: EtatSeance["prochaine"] }
  | { t: "plafonds"; generation: number; valeur: DailyCapsReport }
  | { t: "faces"; faces: ReadonlyMap<string, FacesPretes> }
  | { t: "contexte"; i: number | "tous" };

/** Another card comes up: question side, nothing typed, the timer restarted, contexts closed. */
function nouvelleCarte(e: EtatSeance, now: number): EtatSeance {
  return { ...e, revele: false, saisie: "", debutCarte: now, ouverts: new Set() };
}

function inserer<T>(xs: readonly T[], index: number, ajout: readonly T[]): T[] {
  const i = Math.min(Math.max(0, index), xs.length);
  return [...xs.slice(0, i), ...ajout, ...xs.slice(i)];
}

function sansLaNote(queue: readonly StudyQueueItem[], depuis: number, noteId: string) {
  const gardees = queue.slice(0, depuis);
  const retirees: StudyQueueItem[] = [];
  for (const item of queue.slice(depuis)) (item.noteId === noteId ? retirees : gardees).push(item);
  return { queue: gardees, retirees };
}

function entreeDeLaNote(a: EntreeAnnulation, noteId: string): boolean {
  return a.kind === "suspend" ? a.card.noteId === noteId : a.noteId === noteId;
}

/** A restart of the run: a new generation whose rebuild is under way, nothing fetched, from the first card. */
function relancer(e: EtatSeance, now: number, patch: Partial<EtatSeance>): EtatSeance {
  return {
    ...nouvelleCarte(e, now),
    generation: e.generation + 1,
    enVol: e.generation + 1,
    queue: [],
    position: 0,
    vus: new Set(),
    complete: false,
    annulations: [],
    flash: null,
    ...patch,
  };
}

export function reduire(e: EtatSeance, a: Action): EtatSeance {
  switch (a.t) {
    case "demarrer":
      return { ...etatInitial(e.genre, e.tranches, a.now), generation: e.generation + 1, faces: e.faces };
    case "chercher":
      if (a.reconstruire) return { ...e, generation: e.generation + 1, enVol: e.generation + 1 };
      // Single-flight: an append asked while a fetch runs is dropped.
      return e.enVol !== null ? e : { ...e, enVol: e.generation };
    case "recu": {
      if (a.generation !== e.generation) return e;
      const vus = new Set(e.vus);
      const neuves = a.items.filter((i) => !vus.has(i.cardId) && (vus.add(i.cardId), true));
      const complete = completeApres(e, neuves.length);
      if (a.reconstruire) {
        return { ...e, queue: neuves, position: 0, vus, complete, enVol: null, chargement: false, ouverts: new Set() };
      }
      return { ...e, queue: neuves.length ? [...e.queue, ...neuves] : e.queue, vus, complete, enVol: null, chargement: false };
    }
    case "echec":
      return a.generation === e.generation && e.enVol === a.generation ? { ...e, enVol: null } : e;
    case "reveler":
      return carteCourante(e) && !e.revele ? { ...e, revele: true } : e;
    case "saisir":
      return { ...e, saisie: a.texte };
    case "noter":
      if (!carteCourante(e) || !e.revele) return e;
      return { ...nouvelleCarte(e, a.now), compte: e.compte + 1, position: e.position + 1, flash: null };
    case "pousser":
      if (a.generation !== e.generation) return e;
      return { ...e, annulations: [...e.annulations, a.entree], flash: a.flash ?? e.flash };
    case "mettreDeCote": {
      const card = carteCourante(e);
      if (!card) return e;
      const queue = [...e.queue.slice(0, e.position), ...e.queue.slice(e.position + 1)];
      return {
        ...nouvelleCarte(e, a.now),
        queue,
        annulations: [...e.annulations, { kind: "suspend", index: e.position, card }],
        flash: { type: "suspendu" },
      };
    }
    case "enterrer": {
      const card = carteCourante(e);
      if (!card) return e;
      const { queue, retirees } = sansLaNote(e.queue, e.position, card.noteId);
      return {
        ...nouvelleCarte(e, a.now),
        queue,
        annulations: [...e.annulations, { kind: "enterrer", index: e.position, noteId: card.noteId, cartes: retirees }],
        flash: { type: "enterre", n: retirees.length },
      };
    }
    case "supprimer": {
      const { queue } = sansLaNote(e.queue, e.position, a.noteId);
      return {
        ...nouvelleCarte(e, a.now),
        queue,
        annulations: e.annulations.filter((x) => !entreeDeLaNote(x, a.noteId)),
        flash: { type: "supprime", n: a.n },
      };
    }
    case "flash":
      return a.generation === e.generation ? { ...e, flash: a.flash } : e;
    case "annuler": {
      const haut = e.annulations[e.annulations.length - 1];
      if (!haut) return e;
      const base = { ...nouvelleCarte(e, a.now), annulations: e.annulations.slice(0, -1) };
      switch (haut.kind) {
        case "review":
          return {
            ...base,
            compte: Math.max(0, e.compte - 1),
            position: Math.min(haut.index, e.queue.length),
            revele: true,
            flash: { type: "annule" },
          };
        case "suspend":
          return { ...base, queue: inserer(e.queue, haut.index, [haut.card]), position: haut.index, flash: { type: "remis" } };
        case "enterrer":
          return { ...base, queue: inserer(e.queue, haut.index, haut.cartes), position: haut.index, flash: { type: "deterre" } };
      }
      return e;
    }
    case "reviserANouveau":
      return relancer(e, a.now, { reviser: true, compte: 0, debutSession: a.now });
    case "sansEnterrement":
      return relancer(e, a.now, { sansEnterrement: true });
    case "comptes":
      return a.generation === e.generation ? { ...e, comptes: a.comptes } : e;
    case "prochaine":
      return a.generation === e.generation ? { ...e, prochaine: a.valeur } : e;
    case "plafonds":
      return a.generation === e.generation ? { ...e, plafonds: a.valeur } : e;
    case "faces":
      return { ...e, faces: a.faces };
    case "contexte": {
      if (a.i !== "tous") {
        const ouverts = new Set(e.ouverts);
        if (!ouverts.delete(a.i)) ouverts.add(a.i);
        return { ...e, ouverts };
      }
      const n = e.faces.get(carteCourante(e)?.cardId ?? "")?.context.length ?? 0;
      if (n === 0) return e;
      const tousOuverts = e.ouverts.size >= n;
      return { ...e, ouverts: tousOuverts ? new Set() : new Set(Array.from({ length: n }, (_, i) => i)) };
    }
  }
}

// ---- the controller ----

export interface OperationsSeance {
  appliquerEcheances(): Promise<void>;
  construire(options: StudyQueueOptions): Promise<StudyQueueItem[]>;
  noter(cardId: string, note: number, ms: number): Promise<ReviewResult | null>;
  annulerNote(undo: ReviewUndo): Promise<unknown>;
  suspendre(cardId: string, suspendue: boolean): Promise<unknown>;
  enterrer(noteId: string): Promise<unknown>;
  deterrer(noteId: string): Promise<unknown>;
  supprimerNote(noteId: string): Promise<unknown>;
  comptes(portee: Portee): Promise<TrancheCounts>;
  prochaine(deckId: string | null): Promise<{ nextDue: string | null; scheduled: number }>;
  plafonds(deckId: string | null): Promise<DailyCapsReport>;
  /** Starts loading a card's pictures ahead of time; failures are its own. */
  precharger(item: StudyQueueItem): void;
  preparer(item: StudyQueueItem): Promise<FacesPretes>;
  maintenant(): number;
}

const rien = () => undefined;

export class Seance {
  private e: EtatSeance;
  private ecouteurs = new Set<() => void>();
  private cleBas = "";
  private dernierCompte = -1;
  private etaitFinie = false;
  private lotFaces = 0;
  private queueVue: StudyQueueItem[] | null = null;
  private prechargees = new Set<string>();
  private ferme = false;
  /** Answers whose writes have not answered yet: reads that count answers wait for them. */
  private ecritures = new Set<Promise<unknown>>();

  constructor(
    genre: GenreSeance,
    tranches: ReadonlySet<Tranche> | null,
    private readonly ops: OperationsSeance,
  ) {
    this.e = etatInitial(genre, tranches, ops.maintenant());
  }

  get etat(): EtatSeance {
    return this.e;
  }

  abonner = (fn: () => void): (() => void) => {
    this.ecouteurs.add(fn);
    return () => this.ecouteurs.delete(fn);
  };

  lire = (): EtatSeance => this.e;

  /** Stops every effect still under way from reaching the state (the screen was left). */
  fermer(): void {
    this.ferme = true;
    this.lotFaces++;
  }

  private envoyer(a: Action): void {
    if (this.ferme) return;
    const avant = this.e;
    this.e = reduire(avant, a);
    if (this.e === avant) return;
    this.suites();
    for (const fn of [...this.ecouteurs]) fn();
  }

  /** What follows any change: running low, band counts, the end screen's reads, face preparation. */
  private suites(): void {
    const e = this.e;
    const cle = `${e.generation}|${e.position}|${e.queue.length}|${e.chargement}|${e.complete}`;
    if (cle !== this.cleBas) {
      this.cleBas = cle;
      if (basDeFile(e)) void this.chercher(false);
    }
    if (!e.chargement && e.compte !== this.dernierCompte) {
      this.dernierCompte = e.compte;
      this.lireComptes();
    }
    if (e.queue !== this.queueVue) {
      this.queueVue = e.queue;
      void this.preparerFaces();
    }
    const finie = estFinie(e);
    const entree = finie && !this.etaitFinie;
    this.etaitFinie = finie;
    if (entree && e.genre.type !== "mix") this.lireFin();
  }

  /** Runs a read once every answer given so far has been written, so that it counts them. */
  private apresEcritures(lire: () => void): void {
    if (this.ecritures.size === 0) return lire();
    void Promise.allSettled([...this.ecritures]).then(lire);
  }

  private lireComptes(): void {
    const g = this.e.generation;
    const portee = porteeDe(this.e.genre);
    this.apresEcritures(() =>
      this.ops.comptes(portee).then((comptes) => this.envoyer({ t: "comptes", generation: g, comptes }), rien),
    );
  }

  private lireFin(): void {
    const g = this.e.generation;
    const deck = this.e.genre.type === "deck" ? this.e.genre.deckId : null;
    this.envoyer({ t: "prochaine", generation: g, valeur: null });
    this.apresEcritures(() => {
      this.ops.prochaine(deck).then((valeur) => this.envoyer({ t: "prochaine", generation: g, valeur }), rien);
      this.ops.plafonds(deck).then((valeur) => this.envoyer({ t: "plafonds", generation: g, valeur }), rien);
    });
  }

  private async chercher(reconstruire: boolean): Promise<void> {
    const avant = this.e;
    this.envoyer({ t: "chercher", reconstruire });
    if (this.e === avant || this.e.enVol !== this.e.generation) return;
    await this.executer(reconstruire);
  }

  /** Runs the fetch the state has marked as under way for its generation. */
  private async executer(reconstruire: boolean): Promise<void> {
    const g = this.e.generation;
    let items: StudyQueueItem[];
    try {
      items = await this.ops.construire(optionsDeFile(this.e));
    } catch {
      this.envoyer({ t: "echec", generation: g });
      return;
    }
    this.envoyer({ t: "recu", generation: g, reconstruire, items });
  }

  /** A session from the start: the deadlines applied, then a rebuilt queue. */
  async demarrer(): Promise<void> {
    this.envoyer({ t: "demarrer", now: this.ops.maintenant() });
    const g = this.e.generation;
    try {
      await this.ops.appliquerEcheances();
    } catch {
      // The session starts anyway.
    }
    if (this.e.generation !== g) return;
    await this.chercher(true);
  }

  reveler(): void {
    this.envoyer({ t: "reveler" });
  }

  saisir(texte: string): void {
    this.envoyer({ t: "saisir", texte });
  }

  noter(note: number): void {
    const e = this.e;
    const card = carteCourante(e);
    if (!card || !e.revele || note < 1 || note > 4) return;
    const now = this.ops.maintenant();
    const index = e.position;
    const g = e.generation;
    const suivre = e.genre.type !== "mix" && e.complete;
    const ecriture = this.ops.noter(card.cardId, note, now - e.debutCarte);
    this.ecritures.add(ecriture);
    const fin = () => this.ecritures.delete(ecriture);
    ecriture.then(fin, fin);
    this.envoyer({ t: "noter", now });
    ecriture.then(
      (res) => {
        if (res) {
          this.envoyer({
            t: "pousser",
            generation: g,
            entree: { kind: "review", index, undo: res.undo, noteId: card.noteId },
            flash: res.misDeCote ? { type: "misDeCote" } : undefined,
          });
        }
        if (suivre && this.e.generation === g) void this.chercher(false);
      },
      rien,
    );
  }

  mettreDeCote(): void {
    const card = carteCourante(this.e);
    if (!card) return;
    this.ops.suspendre(card.cardId, true).catch(rien);
    this.envoyer({ t: "mettreDeCote", now: this.ops.maintenant() });
  }

  enterrer(): void {
    const card = carteCourante(this.e);
    if (!card) return;
    this.ops.enterrer(card.noteId).catch(rien);
    this.envoyer({ t: "enterrer", now: this.ops.maintenant() });
  }

  /** Takes the note out of the session, then deletes it; `n` is its count of live cards. */
  supprimer(noteId: string, n: number): void {
    const g = this.e.generation;
    this.envoyer({ t: "supprimer", noteId, n, now: this.ops.maintenant() });
    this.lireComptes();
    this.ops.supprimerNote(noteId).catch(() => this.envoyer({ t: "flash", generation: g, flash: { type: "suppressionEchouee" } }));
  }

  annuler(): void {
    const haut = this.e.annulations[this.e.annulations.length - 1];
    if (!haut) return;
    if (haut.kind === "review") this.ops.annulerNote(haut.undo).catch(rien);
    else if (haut.kind === "suspend") this.ops.suspendre(haut.card.cardId, false).catch(rien);
    else this.ops.deterrer(haut.noteId).catch(rien);
    this.envoyer({ t: "annuler", now: this.ops.maintenant() });
  }

  // A restart marks its rebuild as under way in the same step, so that the
  // running-low rule never fetches for the emptied queue meanwhile.
  reviserANouveau(): void {
    this.envoyer({ t: "reviserANouveau", now: this.ops.maintenant() });
    void this.executer(true);
  }

  revoirSansEnterrement(): void {
    this.envoyer({ t: "sansEnterrement", now: this.ops.maintenant() });
    void this.executer(true);
  }

  basculerContexte(i: number | "tous"): void {
    this.envoyer({ t: "contexte", i });
  }

  /**
   * Prepares the faces of every item not prepared yet, one after another.
   * A queue change before the end drops the batch; the next one starts over
   * with every item still missing.
   */
  private async preparerFaces(): Promise<void> {
    const lot = ++this.lotFaces;
    const manquants = this.e.queue.filter((i) => !this.e.faces.has(i.cardId));
    if (manquants.length === 0) return;
    for (const item of manquants) {
      if (this.prechargees.has(item.cardId)) continue;
      this.prechargees.add(item.cardId);
      try {
        this.ops.precharger(item);
      } catch {
        // Pictures only come later.
      }
    }
    const prets = new Map<string, FacesPretes>();
    for (const item of manquants) {
      if (lot !== this.lotFaces) return;
      try {
        prets.set(item.cardId, await this.ops.preparer(item));
      } catch {
        // Left unprepared: the card shows its plain faces.
      }
    }
    if (lot !== this.lotFaces) return;
    const faces = new Map(this.e.faces);
    for (const [id, f] of prets) faces.set(id, f);
    this.envoyer({ t: "faces", faces });
  }
}
