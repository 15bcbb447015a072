// On-screen keyboard on touch devices: a field clicked with the mouse gets
// no on-screen keyboard, and a control that leads to a text field can open
// the keyboard within the user's gesture, before the field exists.

type Saisie = "mouse" | "pen" | "touch" | "clavier";

let derniereSaisie: Saisie = "mouse";

function versSaisie(type: string): Saisie {
  return type === "pen" || type === "touch" ? type : "mouse";
}

function estEditable(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLElement && el.isContentEditable) return true;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA";
}

let cache: HTMLInputElement | null = null;

/** The hidden one-pixel field that holds the keyboard open until the real field shows. */
function champCache(): HTMLInputElement {
  if (cache && cache.isConnected) return cache;
  const champ = document.createElement("input");
  champ.type = "text";
  champ.setAttribute("aria-hidden", "true");
  champ.tabIndex = -1;
  Object.assign(champ.style, {
    position: "fixed",
    top: "0",
    left: "0",
    width: "1px",
    height: "1px",
    padding: "0",
    border: "0",
    opacity: "0",
    fontSize: "16px",
    background: "transparent",
    color: "transparent",
    caretColor: "transparent",
    zIndex: "-1",
  });
  document.body.appendChild(champ);
  cache = champ;
  return champ;
}

/** Opens the on-screen keyboard from within a finger or pen gesture. */
export function ouvrirClavier(): void {
  if (typeof document === "undefined") return;
  if (derniereSaisie !== "touch" && derniereSaisie !== "pen") return;
  if (estEditable(document.activeElement)) return;
  try {
    champCache().focus({ preventScroll: true });
  } catch {
    // the field could not take the focus: the keyboard opens with the real field
  }
}

/** Focuses the real field once it exists and lets the hidden one go. */
export function focaliserApresClavier(champ: HTMLElement | null | undefined): void {
  if (!champ) return;
  try {
    champ.focus({ preventScroll: true });
  } catch {
    champ.focus();
  }
  if (cache && document.activeElement === cache) cache.blur();
}

const SANS_CLAVIER = new Set([
  "button", "checkbox", "color", "date", "datetime-local", "file", "hidden",
  "image", "month", "radio", "range", "reset", "submit", "time", "week",
]);

/** The editable field a target lies in, if it would show a keyboard. */
export function champEditable(cible: EventTarget | null): HTMLElement | null {
  if (!(cible instanceof Element)) return null;
  const el = cible.closest("input, textarea, [contenteditable]");
  if (!(el instanceof HTMLElement)) return null;
  if (el instanceof HTMLInputElement) {
    if (SANS_CLAVIER.has(el.type) || el.readOnly || el.disabled) return null;
  } else if (el instanceof HTMLTextAreaElement) {
    if (el.readOnly || el.disabled) return null;
  } else if (!el.isContentEditable) {
    return null;
  }
  return el;
}

// The input mode a field had before it was suppressed; null for none.
const modesSauves = new WeakMap<HTMLElement, string | null>();

function supprimerClavier(champ: HTMLElement): void {
  if (champ.getAttribute("inputmode") === "none") return;
  if (!modesSauves.has(champ)) modesSauves.set(champ, champ.getAttribute("inputmode"));
  champ.setAttribute("inputmode", "none");
}

function rendreClavier(champ: HTMLElement): void {
  if (!modesSauves.has(champ)) return;
  const avant = modesSauves.get(champ)!;
  modesSauves.delete(champ);
  if (avant === null) champ.removeAttribute("inputmode");
  else champ.setAttribute("inputmode", avant);
}

let controle = false;

/** Called once by the boot; active only on a device with a touch screen. */
export function controlerClavierVirtuel(): void {
  if (controle || typeof document === "undefined" || typeof window === "undefined") return;
  if (!("PointerEvent" in window) || (navigator.maxTouchPoints ?? 0) < 1) return;
  controle = true;
  let dernierePression = "mouse";
  document.addEventListener(
    "pointerdown",
    (e) => {
      dernierePression = e.pointerType || "mouse";
      const champ = champEditable(e.target);
      if (!champ) return;
      if (dernierePression === "mouse") supprimerClavier(champ);
      else rendreClavier(champ);
    },
    true,
  );
  document.addEventListener(
    "focusin",
    (e) => {
      if (dernierePression !== "mouse") return;
      const champ = champEditable(e.target);
      if (champ) supprimerClavier(champ);
    },
    true,
  );
  document.addEventListener(
    "focusout",
    (e) => {
      const champ = champEditable(e.target);
      if (champ) rendreClavier(champ);
    },
    true,
  );
}

// The keyboard opener follows every press of the window from load on.
if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
  window.addEventListener(
    "pointerdown",
    (e) => {
      derniereSaisie = versSaisie(e.pointerType);
      if (e.target instanceof Element && e.target.closest("[data-clavier]")) ouvrirClavier();
    },
    { capture: true, passive: true },
  );
  window.addEventListener("keydown", (e) => {
    if (e.metaKey || e.ctrlKey || e.altKey) derniereSaisie = "clavier";
  });
}
