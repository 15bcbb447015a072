// The faces a review card shows, made from the note as stored: cleaned of
// anything that could run, pictures given their addresses, formulas typeset.
// A note whose fields are missing or of the wrong kind gives empty faces, no
// context and no tags, never an error.
import { renderMath } from "../lib/renderMath";
import { champsDe, facesDeCarte } from "../lib/decks/faces";
import { resoudreImagesHtml, urlImage } from "../lib/decks/images";
import { nettoyerHtml } from "../lib/decks/nettoyage";
import type { ContexteFace, FacesPretes, StudyQueueItem } from "../lib/study";

const SANS_SAISIE = new Set(["cloze", "basic_reversed", "latex", "image_occlusion"]);

function texteDe(v: unknown): string {
  return typeof v === "string" ? v : "";
}

/** Whether the card is answered by typing. */
export function estASaisir(item: StudyQueueItem): boolean {
  return !SANS_SAISIE.has(item.noteType) && champsDe(item.fields).typein === true;
}

/** The expected typed answer: the text content of the note's back, trimmed. */
export function reponseAttendue(item: StudyQueueItem): string {
  const html = texteDe(champsDe(item.fields).back);
  if (html === "") return "";
  // A parsed document is inert: nothing in it loads or runs.
  const doc = new DOMParser().parseFromString(html, "text/html");
  return (doc.body.textContent ?? "").trim();
}

export function tagsDe(item: StudyQueueItem): string[] {
  const tags = champsDe(item.fields).tags;
  return Array.isArray(tags) ? tags.filter((t): t is string => typeof t === "string" && t !== "") : [];
}

/** The context items with a body; the others are left out. */
function contextesBruts(item: CarteAFaces): { label: string; html: string }[] {
  const ctx = champsDe(item.fields).context;
  if (!Array.isArray(ctx)) return [];
  const out: { label: string; html: string }[] = [];
  for (const c of ctx) {
    if (c === null || typeof c !== "object" || typeof (c as { html?: unknown }).html !== "string") continue;
    out.push({ label: texteDe((c as { label?: unknown }).label), html: (c as { html: string }).html });
  }
  return out;
}

/** What the faces are made from: a review card or a self-test card alike. */
export type CarteAFaces = Pick<StudyQueueItem, "noteType" | "fields" | "templateIndex">;

function sides(item: CarteAFaces) {
  const f = facesDeCarte(item.noteType, item.fields, item.templateIndex);
  return { front: f.recto, back: f.verso, extra: texteDe(champsDe(item.fields).extra) };
}

/** What a card shows before its preparation: formulas typeset, pictures not resolved yet, no context. */
export function facesImmediates(item: CarteAFaces): FacesPretes {
  const s = sides(item);
  const rendre = (h: string) => renderMath(nettoyerHtml(h));
  return { front: rendre(s.front), back: rendre(s.back), extra: rendre(s.extra), context: [] };
}

async function rendre(html: string): Promise<string> {
  const propre = nettoyerHtml(html);
  return renderMath(propre === "" ? "" : await resoudreImagesHtml(propre));
}

export async function preparerFacesRevision(item: CarteAFaces): Promise<FacesPretes> {
  const s = sides(item);
  const [front, back, extra] = await Promise.all([rendre(s.front), rendre(s.back), rendre(s.extra)]);
  const context: ContexteFace[] = [];
  for (const c of contextesBruts(item)) context.push({ label: c.label, html: await rendre(c.html) });
  return { front, back, extra, context };
}

const CLE_IMAGE = /data-mkey="([^"]+)"/g;

/** Every picture key of the note: the occlusion image and those named in its text fields. */
export function clesImages(item: StudyQueueItem): string[] {
  const f = champsDe(item.fields);
  const cles = new Set<string>();
  if (item.noteType === "image_occlusion" && typeof f.imageKey === "string" && f.imageKey !== "") cles.add(f.imageKey);
  const parcourir = (v: unknown) => {
    if (typeof v === "string") {
      if (v.includes("data-mkey")) for (const m of v.matchAll(CLE_IMAGE)) cles.add(m[1]);
    } else if (Array.isArray(v)) v.forEach(parcourir);
    else if (v !== null && typeof v === "object") Object.values(v).forEach(parcourir);
  };
  for (const [k, v] of Object.entries(f)) if (k !== "occlusions") parcourir(v);
  return [...cles];
}

/** Loads and decodes the card's pictures in the background; failures are dropped. */
export function prechargerImages(item: StudyQueueItem): void {
  for (const cle of clesImages(item)) {
    urlImage(cle).then(
      (url) => {
        const img = new Image();
        img.src = url;
        img.decode?.().catch(() => undefined);
      },
      () => undefined,
    );
  }
}
