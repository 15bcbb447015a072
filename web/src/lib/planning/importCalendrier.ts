// From a faculty's calendar file to typed lectures and marked exams: what
// each title says (exam keyword, subject name, CM/TD/TP), the base event
// types, the import with its report, and the typing of untyped events.
import { pluriel, traduire } from "../i18n";
import type { CalendarEventView, EventTypeEntry } from "../localdb/lecture";
import { notifierChangement, withBulkWrites } from "../localdb";
import { readEvents, readEventTypes, readTree } from "../localdb/lecture";
import { lireStockage, ecrireStockage } from "../stockage";
import { listeDesMatieres, type MatiereListee } from "../library/matieres";
import { ErreurIcs, lireIcs, plierTexte, type EvenementImporte, type Nature, type RepetitionsCoupees } from "./ics";
import { createEventsBulk, createEventType, updateEvent } from "./ecriture";

export const COULEUR_EXAMEN = "#d50000";
export const COULEUR_SANS_TYPE = "#94a3b8";
/** What an imported event that is neither an exam nor typed is shown in. */
const COULEUR_IMPORTE = "#039be5";

export const MOTS_EPREUVE: readonly string[] = [
  "examen", "partiel", "concours", "colle", "khôlle", "kholle", "ds ", "ds:",
  "controle", "contrôle", "epreuve", "épreuve", "ecn", "edn",
];
const MOTS_PLIES = MOTS_EPREUVE.map(plierTexte);

/** A plain substring test on folded texts: "Réunion collègues" holds "colle" and counts. */
export function estEpreuve(titre: string): boolean {
  return epreuvePliee(plierTexte(titre));
}

function epreuvePliee(t: string): boolean {
  return MOTS_PLIES.some((m) => t.includes(m));
}

type MatiereNommee = Pick<MatiereListee, "id" | "name">;

/** The subjects a title can name, longer names first (equal lengths in tree order), folded once. */
function candidatesDe(matieres: readonly MatiereNommee[]): { id: string; plie: string }[] {
  return matieres
    .filter((m) => m.name.trim().length >= 3)
    .map((m, i) => ({ m, i }))
    .sort((a, b) => b.m.name.length - a.m.name.length || a.i - b.i)
    .map(({ m }) => ({ id: m.id, plie: plierTexte(m.name) }));
}

/** The subject whose name the title holds; longer names first, so the more precise one wins. */
export function matiereDuTitre(titre: string, matieres: readonly MatiereNommee[]): string | null {
  return matierePliee(plierTexte(titre), candidatesDe(matieres));
}

function matierePliee(t: string, candidates: readonly { id: string; plie: string }[]): string | null {
  for (const c of candidates) if (t.includes(c.plie)) return c.id;
  return null;
}

const MOTS_NATURE: readonly [Nature, readonly string[]][] = [
  ["cm", ["cm", "cours magistral", "cours magistraux"]],
  ["tp", ["tp", "travaux pratique", "travaux pratiques", "travail pratique"]],
  ["ed", [
    "ed", "td", "enseignement dirige", "enseignement diriges", "enseignements dirige",
    "enseignements diriges", "travaux dirige", "travaux diriges",
  ]],
];

const echapper = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// A word stands alone when no letter a to z touches it: "CM1" is a CM, "ACME" is not.
const MOTIFS_NATURE = MOTS_NATURE.map(
  ([nature, mots]) => [nature, new RegExp(`(?<![a-z])(?:${mots.map(echapper).join("|")})(?![a-z])`)] as const,
);

export function natureDuTitre(titre: string): Nature | null {
  return naturePliee(plierTexte(titre));
}

function naturePliee(t: string): Nature | null {
  for (const [nature, motif] of MOTIFS_NATURE) if (motif.test(t)) return nature;
  return null;
}

export const TYPES_DE_BASE: readonly { nature: Nature; name: string; color: string }[] = [
  { nature: "cm", name: "CM", color: "#3f51b5" },
  { nature: "ed", name: "ED", color: "#8e24aa" },
  { nature: "tp", name: "TP", color: "#039be5" },
];

type TypeNomme = Pick<EventTypeEntry, "id" | "name" | "color">;

/** The user's type standing for a base nature, by name only ("td" titles find the type named ED). */
export function typeDeBase<T extends TypeNomme>(nature: Nature, types: readonly T[]): T | undefined {
  const base = TYPES_DE_BASE.find((b) => b.nature === nature);
  if (!base) return undefined;
  const nom = base.name.toLowerCase();
  return types.find((t) => t.name.trim().toLowerCase() === nom);
}

export function typeDuTitre<T extends TypeNomme>(titre: string, types: readonly T[]): T | undefined {
  const nature = natureDuTitre(titre);
  return nature ? typeDeBase(nature, types) : undefined;
}

export interface BilanImportIcs {
  evenements: EvenementImporte[];
  doublons: number;
  epreuves: number;
  ranges: number;
}

function cleDeDoublon(titrePlie: string, debut: string): string {
  return `${titrePlie}@${Date.parse(debut)}`;
}

/** Drops what the calendar or the file already holds, then reads each title. */
export function trierImportIcs(
  evenements: readonly EvenementImporte[],
  matieres: readonly MatiereNommee[],
  existants: readonly Pick<CalendarEventView, "title" | "startsAt">[],
): BilanImportIcs {
  const connues = new Set(existants.map((e) => cleDeDoublon(plierTexte(e.title), e.startsAt)));
  const candidates = candidatesDe(matieres);
  const bilan: BilanImportIcs = { evenements: [], doublons: 0, epreuves: 0, ranges: 0 };
  for (const e of evenements) {
    const plie = plierTexte(e.title);
    const cle = cleDeDoublon(plie, e.startsAt);
    if (connues.has(cle)) {
      bilan.doublons++;
      continue;
    }
    connues.add(cle);
    const isExam = epreuvePliee(plie);
    const subjectId = matierePliee(plie, candidates);
    bilan.evenements.push({ ...e, isExam, subjectId, nature: isExam ? null : naturePliee(plie) });
    if (isExam) bilan.epreuves++;
    if (subjectId !== null) bilan.ranges++;
  }
  return bilan;
}

export const CLE_TYPES_DE_BASE = "tressin.planning.typesDeBase";

function naturesTraitees(): string[] {
  try {
    const v: unknown = JSON.parse(lireStockage(CLE_TYPES_DE_BASE) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

/**
 * Creates the base types this device has never handled and that no type
 * of the same name stands for. The key is written first: a type the user
 * deletes afterwards is not brought back on this device. Answers how many
 * were created; `recharger` runs after a creation.
 */
export async function creerTypesDeBase(types: readonly TypeNomme[], recharger?: () => unknown): Promise<number> {
  const faites = naturesTraitees();
  const manquants = TYPES_DE_BASE.map((b, position) => ({ ...b, position })).filter(
    (b) => !faites.includes(b.nature) && !typeDeBase(b.nature, types),
  );
  ecrireStockage(CLE_TYPES_DE_BASE, JSON.stringify(TYPES_DE_BASE.map((b) => b.nature)));
  for (const b of manquants) await createEventType({ name: b.name, color: b.color, position: b.position });
  if (manquants.length > 0) await recharger?.();
  return manquants.length;
}

const JOUR_MS = 86_400_000;

/** The span of the calendar that an import or the typing compares with. */
async function evenementsProches(): Promise<CalendarEventView[]> {
  const now = Date.now();
  const { events } = await readEvents(new Date(now - 400 * JOUR_MS).toISOString(), new Date(now + 800 * JOUR_MS).toISOString());
  return events;
}

export const TAILLE_ICS_MAX = 20 * 1024 * 1024;

/** The file's text, refused when too large or not UTF-8 (a leading byte-order mark is dropped). */
export async function texteDuFichier(fichier: Blob): Promise<string> {
  if (fichier.size > TAILLE_ICS_MAX) throw new ErreurIcs(traduire("fichier trop volumineux (20 Mo au plus)"));
  const octets = new Uint8Array(await fichier.arrayBuffer());
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(octets);
  } catch {
    throw new ErreurIcs(traduire("ce fichier n'est pas un texte UTF-8"));
  }
}

export type Afficher = (texte: string) => unknown;

export interface ResultatImport {
  crees: number;
  bilan: BilanImportIcs | null;
}

function messageDErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * The whole import of one calendar file. The file is read, expanded and
 * checked before the first write, so a refused file writes nothing; every
 * outcome ends in one message.
 */
export async function importerCalendrier(fichier: Blob, afficher: Afficher): Promise<ResultatImport> {
  let bilan: BilanImportIcs;
  let lus: EvenementImporte[];
  const coupees: RepetitionsCoupees = { series: 0, occurrences: 0 };
  try {
    lus = lireIcs(await texteDuFichier(fichier), coupees);
    if (lus.length === 0) {
      await afficher(traduire("Aucun événement trouvé dans ce fichier .ics."));
      return { crees: 0, bilan: null };
    }
    const [existants, tree] = await Promise.all([evenementsProches(), readTree()]);
    bilan = trierImportIcs(lus, listeDesMatieres(tree), existants);
  } catch (e) {
    await afficher(traduire("Import impossible : {erreur}", { erreur: messageDErreur(e) }));
    return { crees: 0, bilan: null };
  }
  if (bilan.evenements.length === 0) {
    await afficher(
      pluriel(
        bilan.doublons,
        "Rien de nouveau : l'événement de ce fichier est déjà au calendrier.",
        "Rien de nouveau : les {n} événements de ce fichier sont déjà au calendrier.",
      ),
    );
    return { crees: 0, bilan };
  }

  let types = 0;
  try {
    const { types: existantsTypes } = await readEventTypes();
    const lignes = bilan.evenements.map((e) => {
      const type = e.isExam || !e.nature ? undefined : typeDeBase(e.nature, existantsTypes);
      if (type) types++;
      return {
        title: e.title,
        startsAt: e.startsAt,
        endsAt: e.endsAt,
        allDay: e.allDay,
        location: e.location ?? null,
        isExam: e.isExam === true,
        subjectId: e.subjectId ?? null,
        typeId: type?.id ?? null,
        color: e.isExam ? COULEUR_EXAMEN : (type?.color ?? COULEUR_IMPORTE),
      };
    });
    await createEventsBulk(lignes);
  } catch (e) {
    await afficher(traduire("Import impossible : {erreur}", { erreur: messageDErreur(e) }));
    return { crees: 0, bilan };
  }

  const n = bilan.evenements.length;
  const lignes = [pluriel(n, "{n} événement importé.", "{n} événements importés.")];
  if (bilan.epreuves > 0) lignes.push(pluriel(bilan.epreuves, "{n} marqué comme épreuve.", "{n} marqués comme épreuves."));
  if (types > 0) {
    lignes.push(pluriel(types, "{n} typé automatiquement d'après son intitulé.", "{n} typés automatiquement d'après leur intitulé."));
  }
  if (bilan.ranges > 0) lignes.push(pluriel(bilan.ranges, "{n} rattaché à une matière.", "{n} rattachés à une matière."));
  if (bilan.doublons > 0) lignes.push(pluriel(bilan.doublons, "{n} déjà présent, ignoré.", "{n} déjà présents, ignorés."));
  if (coupees.series > 0) {
    lignes.push(
      pluriel(
        coupees.occurrences,
        "{n} occurrence non importée : un événement répété en donne 300 au plus.",
        "{n} occurrences non importées : un événement répété en donne 300 au plus.",
      ),
    );
  }
  await afficher(lignes.join("\n"));
  return { crees: n, bilan };
}

export type Confirmer = (titre: string, message: string, libelle: string) => Promise<boolean> | boolean;

/**
 * Types the untyped, non-exam events whose title names a base nature.
 * Answers the text the panel shows, or null when the student cancelled.
 */
export async function typerSansType(types: readonly TypeNomme[], confirmer: Confirmer): Promise<string | null> {
  const aTyper = (await evenementsProches())
    .filter((e) => !e.isExam && e.typeId === null)
    .map((e) => ({ e, type: typeDuTitre(e.title, types) }))
    .filter((x): x is { e: CalendarEventView; type: TypeNomme } => x.type !== undefined);
  if (aTyper.length === 0) return traduire("Rien à ranger : tout ce qui porte un sigle a déjà un type.");

  const parType = new Map<string, number>();
  for (const { type } of aTyper) parType.set(type.name, (parType.get(type.name) ?? 0) + 1);
  const detail = [...parType].map(([type, n]) => traduire("{n} en {type}", { n, type })).join(", ");
  const n = aTyper.length;
  const ok = await confirmer(
    pluriel(n, "Typer {n} événement ?", "Typer {n} événements ?"),
    traduire("D'après leur intitulé : {detail}. Seuls les événements sans type sont concernés.", { detail }),
    traduire("Typer"),
  );
  if (!ok) return null;
  await withBulkWrites(async () => {
    for (const { e, type } of aTyper) await updateEvent(e.id, { typeId: type.id, color: type.color });
  });
  notifierChangement();
  return pluriel(n, "{n} événement typé.", "{n} événements typés.");
}
