// Rebindable key actions. Screens never compare keys for these actions
// themselves: they ask whether a key press matches an action, and show an
// action's combination as a hint. The user's own combinations live in local
// storage and are read again at every use, so a change made in one window
// is in force in every other window from its next key press.
import { traduire } from "../lib/i18n";
import { ecrireStockage, lireStockage } from "../lib/stockage";

/** One key combination; a missing flag means the modifier must not be held. */
export interface ShortcutBinding {
  code: string;
  alt?: boolean;
  meta?: boolean;
  shift?: boolean;
  ctrl?: boolean;
}

/** What matching and recording read from a key press. */
export interface ToucheLue {
  key: string;
  code: string;
  altKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  ctrlKey: boolean;
}

export type ShortcutAction =
  | "reveal"
  | "revealContext"
  | "rate1"
  | "rate2"
  | "rate3"
  | "rate4"
  | "undo"
  | "redo"
  | "suspend"
  | "enterrer"
  | "supprimer"
  | "typeCloze"
  | "typeBasic"
  | "typeReversed"
  | "typeTypein"
  | "typeOcclusion"
  | "save"
  | "cloze"
  | "clozeSuivant"
  | "clozePrecedent"
  | "occGroupeSuivant"
  | "occGroupePrecedent";

export const CLE_RACCOURCIS = "tressin.shortcuts";

export const SHORTCUT_LABELS: Readonly<Record<ShortcutAction, string>> = {
  reveal: traduire("Révéler la réponse"),
  revealContext: traduire("Révéler le contexte"),
  rate1: traduire("Note : À revoir"),
  rate2: traduire("Note : Difficile"),
  rate3: traduire("Note : Correct"),
  rate4: traduire("Note : Facile"),
  undo: traduire("Annuler (la dernière note, le dernier masque)"),
  redo: traduire("Rétablir ce qu'on vient d'annuler"),
  suspend: traduire("Mettre la carte de côté"),
  enterrer: traduire("Enterrer la notion (revient demain)"),
  supprimer: traduire("Supprimer la carte définitivement"),
  typeCloze: traduire("Type : Cloze"),
  typeBasic: traduire("Type : Basique"),
  typeReversed: traduire("Type : Inversée"),
  typeTypein: traduire("Type : Saisie"),
  typeOcclusion: traduire("Type : Occlusion"),
  save: traduire("Enregistrer la carte"),
  cloze: traduire("Créer un trou (deux fois de suite : numéro suivant)"),
  clozeSuivant: traduire("Trou : numéro suivant"),
  clozePrecedent: traduire("Trou : numéro précédent"),
  occGroupeSuivant: traduire("Occlusion : groupe de masques suivant"),
  occGroupePrecedent: traduire("Occlusion : groupe de masques précédent"),
};

const cmd = (code: string, shift = false): ShortcutBinding[] =>
  shift
    ? [{ code, meta: true, shift: true }, { code, shift: true, ctrl: true }]
    : [{ code, meta: true }, { code, ctrl: true }];

export const DEFAULT_SHORTCUTS: Readonly<Record<ShortcutAction, readonly ShortcutBinding[]>> = {
  reveal: [{ code: "Enter" }, { code: "NumpadEnter" }, { code: "Space" }],
  revealContext: [{ code: "KeyH" }],
  rate1: [{ code: "Digit1" }, { code: "Numpad1" }],
  rate2: [{ code: "Digit2" }, { code: "Numpad2" }],
  rate3: [{ code: "Digit3" }, { code: "Numpad3" }],
  rate4: [{ code: "Digit4" }, { code: "Numpad4" }],
  undo: cmd("KeyZ"),
  redo: [...cmd("KeyY"), ...cmd("KeyZ", true)],
  suspend: [{ code: "KeyS" }],
  enterrer: [{ code: "Minus" }, { code: "NumpadSubtract" }],
  // Delete alone is no deletion: Cmd or Ctrl must be held.
  supprimer: [...cmd("Backspace"), ...cmd("Delete")],
  typeCloze: [{ code: "Digit1", alt: true }],
  typeBasic: [{ code: "Digit2", alt: true }],
  typeReversed: [{ code: "Digit3", alt: true }],
  typeTypein: [{ code: "Digit4", alt: true }],
  typeOcclusion: [{ code: "Digit5", alt: true }],
  save: cmd("Enter"),
  cloze: cmd("KeyC", true),
  clozeSuivant: cmd("KeyB", true),
  clozePrecedent: cmd("KeyV", true),
  occGroupeSuivant: [{ code: "KeyG" }],
  occGroupePrecedent: [{ code: "KeyG", shift: true }],
};

export const REVIEW_ACTIONS: readonly ShortcutAction[] = [
  "reveal", "revealContext", "rate1", "rate2", "rate3", "rate4", "undo", "suspend", "enterrer", "supprimer",
];

export const EDITOR_ACTIONS: readonly ShortcutAction[] = [
  "typeCloze", "typeBasic", "typeReversed", "typeTypein", "typeOcclusion", "save", "cloze", "clozeSuivant",
  "clozePrecedent", "undo", "redo", "occGroupeSuivant", "occGroupePrecedent",
];

/** Whether a navigator belongs to an Apple system (platform text, else the user agent). */
export function estApple(nav: { platform?: string; userAgent?: string } | undefined): boolean {
  const texte = nav?.platform || nav?.userAgent || "";
  return /Mac|iPhone|iPad/.test(texte);
}

// Decided once: the labels of a page never change system halfway.
const APPLE = estApple(globalThis.navigator);

// ---- stored combinations ----

type Stocke = Record<string, unknown>;

/**
 * The stored object. Storage is shared with hand edits and other versions
 * of the app, so anything that is not a JSON object counts as empty.
 */
function lireStocke(): Stocke {
  const brut = lireStockage(CLE_RACCOURCIS);
  if (brut === null) return {};
  try {
    const lu: unknown = JSON.parse(brut);
    return lu !== null && typeof lu === "object" && !Array.isArray(lu) ? (lu as Stocke) : {};
  } catch {
    return {};
  }
}

function ecrireStocke(objet: Stocke): void {
  // A refused write is dropped: the next read shows what is still stored.
  ecrireStockage(CLE_RACCOURCIS, JSON.stringify(objet));
}

/** A stored combination in its clean form, or null when it has no text code. */
function combinaison(v: unknown): ShortcutBinding | null {
  if (v === null || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  if (typeof r.code !== "string" || r.code === "") return null;
  const b: ShortcutBinding = { code: r.code };
  if (r.alt === true) b.alt = true;
  if (r.meta === true) b.meta = true;
  if (r.shift === true) b.shift = true;
  if (r.ctrl === true) b.ctrl = true;
  return b;
}

/**
 * The action's stored list when it holds a usable combination, else its
 * defaults: an entry that is not a list, or holds nothing usable, would
 * otherwise leave the action without any key.
 */
export function bindingsOf(action: ShortcutAction): ShortcutBinding[] {
  const stocke = lireStocke();
  const entree = Object.prototype.hasOwnProperty.call(stocke, action) ? stocke[action] : undefined;
  if (Array.isArray(entree)) {
    const liste = entree.map(combinaison).filter((b): b is ShortcutBinding => b !== null);
    if (liste.length > 0) return liste;
  }
  return DEFAULT_SHORTCUTS[action].map((b) => ({ ...b }));
}

export function setBinding(action: ShortcutAction, binding: ShortcutBinding): void {
  const stocke = lireStocke();
  stocke[action] = [binding];
  ecrireStocke(stocke);
}

export function resetBinding(action: ShortcutAction): void {
  const stocke = lireStocke();
  delete stocke[action];
  ecrireStocke(stocke);
}

export function resetAllBindings(): void {
  ecrireStocke({});
}

// ---- matching ----

const LETTRE_CODE = /^Key([A-Z])$/;
const LETTRE = /^[a-zA-Z]$/;

function correspond(e: ToucheLue, b: ShortcutBinding): boolean {
  if (e.altKey !== (b.alt === true)) return false;
  if (e.metaKey !== (b.meta === true)) return false;
  if (e.shiftKey !== (b.shift === true)) return false;
  if (e.ctrlKey !== (b.ctrl === true)) return false;
  // A letter follows what the key types, whatever the layout: on AZERTY the
  // key typing z is KeyZ. Caps Lock changes only the case.
  const lettre = LETTRE_CODE.exec(b.code);
  if (lettre && LETTRE.test(e.key)) return e.key.toUpperCase() === lettre[1];
  return e.code === b.code;
}

export function matchesAction(e: ToucheLue, action: ShortcutAction): boolean {
  return bindingsOf(action).some((b) => correspond(e, b));
}

const MODIFICATEURS = new Set([
  "ShiftLeft", "ShiftRight", "MetaLeft", "MetaRight", "AltLeft", "AltRight", "ControlLeft", "ControlRight",
]);

/** The combination a key press records, or null for a modifier pressed alone. */
export function bindingFromEvent(e: ToucheLue): ShortcutBinding | null {
  if (MODIFICATEURS.has(e.code)) return null;
  const b: ShortcutBinding = { code: LETTRE.test(e.key) ? `Key${e.key.toUpperCase()}` : e.code };
  if (e.altKey) b.alt = true;
  if (e.metaKey) b.meta = true;
  if (e.shiftKey) b.shift = true;
  if (e.ctrlKey) b.ctrl = true;
  return b;
}

// ---- labels ----

function nomDeTouche(code: string): string {
  switch (code) {
    case "Enter":
    case "NumpadEnter":
      return traduire("Entrée");
    case "Space":
      return traduire("Espace");
    case "ArrowLeft":
      return "←";
    case "ArrowRight":
      return "→";
    case "ArrowUp":
      return "↑";
    case "ArrowDown":
      return "↓";
    case "Escape":
      return traduire("Échap");
    case "Tab":
      return "Tab";
    case "Backspace":
      return "⌫";
    case "Delete":
      return traduire("Suppr");
  }
  const pave = /^Numpad([1-5])$/.exec(code);
  if (pave) return pave[1];
  if (code.startsWith("Key") && code.length > 3) return code.slice(3);
  if (code.startsWith("Digit") && code.length > 5) return code.slice(5);
  return code;
}

export function bindingLabel(b: ShortcutBinding, apple: boolean = APPLE): string {
  let marques = "";
  if (b.meta) marques += apple ? "⌘" : "Ctrl+";
  if (b.ctrl) marques += apple ? "⌃" : "Ctrl+";
  if (b.alt) marques += apple ? "⌥" : "Alt+";
  if (b.shift) marques += apple ? "⇧" : traduire("Maj+");
  return marques + nomDeTouche(b.code);
}

export function actionBindingsLabel(action: ShortcutAction, apple: boolean = APPLE): string {
  return bindingsOf(action)
    .map((b) => bindingLabel(b, apple))
    .join(" / ");
}

/** A fixed Cmd/Ctrl combination that is no rebindable action (Cmd/Ctrl+B, the settings' ","). */
export function modLabel(touche: string, apple: boolean = APPLE): string {
  return apple ? `⌘${touche}` : `Ctrl+${touche}`;
}

export function enterLabel(shift = false, apple: boolean = APPLE): string {
  if (apple) return shift ? "⇧⏎" : "⏎";
  return shift ? traduire("Maj+Entrée") : traduire("Entrée");
}
