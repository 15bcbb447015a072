// A rich text field of the note editor: an editable HTML area whose HTML is
// stored as is. It keeps its caret while the toolbar is used, turns typed
// list markers into lists, takes pasted pictures into the vault and lets a
// picture be selected and removed.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import { enregistrerImageUrl } from "../lib/decks/images";
import { champVide, listeDuMarqueur } from "../lib/decks/champRiche";
import { nettoyerHtml } from "../lib/decks/nettoyage";
import { messageOf } from "../lib/bridge";
import { traduire } from "../lib/i18n";
import { matchesAction } from "../settings/raccourcis";
import { focaliserApresClavier } from "../input/clavier";
import { imageDuTransfert } from "../input/transfert";

export interface ChampRicheHandle {
  lireHtml(): string;
  /** The text as displayed, line breaks included. */
  lireTexte(): string;
  /** Replaces the contents, cleaned of anything that could run. */
  poserHtml(html: string): void;
  focaliser(): void;
  element(): HTMLDivElement | null;
  /** Inserts HTML at the remembered caret (the end of the field when there is none). */
  inserer(html: string): void;
}

export interface ChampRicheProps {
  placeholder?: string;
  invalide?: boolean;
  /** The field gained the focus. */
  onFocus?: (el: HTMLDivElement) => void;
  /** The contents changed. */
  onChange?: () => void;
  /** Shown when the field is first drawn. */
  htmlInitial?: string;
  className?: string;
  "aria-label"?: string;
  id?: string;
}

const echapper = (v: string) => v.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

/** The HTML of a picture stored in the vault, as fields hold it. */
export function htmlImage(url: string, key: string): string {
  return `<img src="${echapper(url)}" data-mkey="${echapper(key)}" style="max-width:100%">`;
}

function dans(el: HTMLElement, n: Node | null): boolean {
  return n !== null && (n === el || el.contains(n));
}

/** Puts the selection on the remembered range when it still lies in the field, else the caret at its end. */
function poserPlage(champ: HTMLElement, r: Range | null): void {
  const sel = document.getSelection();
  if (!sel) return;
  sel.removeAllRanges();
  if (r && dans(champ, r.commonAncestorContainer)) {
    sel.addRange(r);
    return;
  }
  const fin = document.createRange();
  fin.selectNodeContents(champ);
  fin.collapse(false);
  sel.addRange(fin);
}

export const ChampRiche = forwardRef<ChampRicheHandle, ChampRicheProps>(function ChampRiche(props, ref) {
  const { placeholder, invalide, onFocus, onChange, htmlInitial, className, id } = props;
  const el = useRef<HTMLDivElement>(null);
  const plage = useRef<Range | null>(null);
  const [vide, setVide] = useState(true);
  const [imageChoisie, setImageChoisie] = useState<HTMLImageElement | null>(null);
  const [posBouton, setPosBouton] = useState<{ top: number; left: number } | null>(null);
  // The latest handlers, for listeners added once.
  const rappels = useRef({ onChange, onFocus });
  rappels.current = { onChange, onFocus };

  const evaluer = useCallback(() => {
    if (el.current) setVide(champVide(el.current));
  }, []);

  const changement = useCallback(() => {
    evaluer();
    rappels.current.onChange?.();
  }, [evaluer]);

  const retenir = useCallback(() => {
    const sel = document.getSelection();
    const champ = el.current;
    if (!sel || sel.rangeCount === 0 || !champ) return;
    const r = sel.getRangeAt(0);
    if (dans(champ, r.commonAncestorContainer)) plage.current = r.cloneRange();
  }, []);

  const choisirImage = useCallback((img: HTMLImageElement | null) => {
    setImageChoisie((avant) => {
      if (avant && avant !== img) avant.classList.remove("champ-image-choisie");
      img?.classList.add("champ-image-choisie");
      return img;
    });
    setPosBouton(img ? { top: img.offsetTop, left: img.offsetLeft + img.offsetWidth } : null);
  }, []);

  /** Gives the field the focus, with its remembered range when it still lies inside, else the caret at the end. */
  const focaliser = useCallback(() => {
    const champ = el.current;
    if (!champ) return;
    focaliserApresClavier(champ);
    const sel = document.getSelection();
    if (sel && sel.rangeCount > 0 && dans(champ, sel.getRangeAt(0).commonAncestorContainer)) return;
    poserPlage(champ, plage.current);
  }, []);

  const inserer = useCallback(
    (html: string) => {
      const champ = el.current;
      if (!champ) return;
      focaliserApresClavier(champ);
      poserPlage(champ, plage.current);
      const sel = document.getSelection();
      let fait = false;
      try {
        fait = document.execCommand("insertHTML", false, html);
      } catch {
        fait = false;
      }
      if (!fait) {
        // The editing command was refused: put the nodes in by hand.
        const modele = document.createElement("template");
        modele.innerHTML = html;
        const noeuds = [...modele.content.childNodes];
        const ici = sel && sel.rangeCount > 0 && dans(champ, sel.getRangeAt(0).commonAncestorContainer) ? sel.getRangeAt(0) : null;
        if (ici) {
          ici.deleteContents();
          for (let i = noeuds.length - 1; i >= 0; i--) ici.insertNode(noeuds[i]);
        } else {
          champ.append(...noeuds);
        }
        const dernier = noeuds[noeuds.length - 1];
        if (sel && dernier) {
          const apres = document.createRange();
          apres.setStartAfter(dernier);
          apres.collapse(true);
          sel.removeAllRanges();
          sel.addRange(apres);
        }
      }
      retenir();
      changement();
    },
    [changement, retenir],
  );

  const poserHtml = useCallback(
    (html: string) => {
      const champ = el.current;
      if (!champ) return;
      choisirImage(null);
      champ.innerHTML = nettoyerHtml(html);
      plage.current = null;
      evaluer();
    },
    [choisirImage, evaluer],
  );

  useImperativeHandle(
    ref,
    () => ({
      lireHtml: () => el.current?.innerHTML ?? "",
      lireTexte: () => el.current?.innerText ?? "",
      poserHtml,
      focaliser,
      element: () => el.current,
      inserer,
    }),
    [poserHtml, focaliser, inserer],
  );

  useEffect(() => {
    if (htmlInitial !== undefined) poserHtml(htmlInitial);
    else evaluer();
    // Only when first drawn: later contents come through poserHtml.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    document.addEventListener("selectionchange", retenir);
    return () => document.removeEventListener("selectionchange", retenir);
  }, [retenir]);

  const supprimerImageChoisie = useCallback(() => {
    const champ = el.current;
    const img = imageChoisie;
    if (!champ || !img || !champ.contains(img)) {
      choisirImage(null);
      return;
    }
    focaliserApresClavier(champ);
    const sel = document.getSelection();
    const autour = document.createRange();
    autour.selectNode(img);
    sel?.removeAllRanges();
    sel?.addRange(autour);
    let fait = false;
    try {
      fait = document.execCommand("delete");
    } catch {
      fait = false;
    }
    if (!fait || champ.contains(img)) img.remove();
    choisirImage(null);
    changement();
  }, [imageChoisie, choisirImage, changement]);

  /** Turns a list marker typed at the start of a line into a list; true when it did. */
  const listeAutomatique = useCallback((): boolean => {
    const champ = el.current;
    const sel = document.getSelection();
    if (!champ || !sel || sel.rangeCount === 0 || !sel.isCollapsed) return false;
    const noeud = sel.anchorNode;
    if (!noeud || noeud.nodeType !== Node.TEXT_NODE || !dans(champ, noeud)) return false;
    if (noeud.parentElement?.closest("li") && dans(champ, noeud.parentElement.closest("li"))) return false;
    const precedent = noeud.previousSibling;
    if (precedent && precedent.nodeName !== "BR") return false;
    const offset = sel.anchorOffset;
    const liste = listeDuMarqueur((noeud as Text).data.slice(0, offset));
    if (!liste) return false;
    const marqueur = document.createRange();
    marqueur.setStart(noeud, 0);
    marqueur.setEnd(noeud, offset);
    sel.removeAllRanges();
    sel.addRange(marqueur);
    document.execCommand("delete");
    document.execCommand(liste.commande);
    if (liste.commande === "insertOrderedList") {
      const ancre = document.getSelection()?.anchorNode ?? null;
      const ol = (ancre instanceof Element ? ancre : ancre?.parentElement)?.closest("ol");
      if (ol && dans(champ, ol)) {
        ol.style.listStyleType = liste.style;
        // The list starts at its first number, whatever the marker said.
        ol.removeAttribute("start");
      }
    }
    return true;
  }, []);

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    const ne = e.nativeEvent;
    if ((e.key === "Backspace" || e.key === "Delete") && imageChoisie) {
      e.preventDefault();
      supprimerImageChoisie();
      return;
    }
    if (matchesAction(ne, "redo")) {
      e.preventDefault();
      e.stopPropagation();
      document.execCommand("redo");
      changement();
      return;
    }
    if (e.key === " " && !e.metaKey && !e.ctrlKey && !e.altKey) {
      if (listeAutomatique()) {
        e.preventDefault();
        changement();
      }
      return;
    }
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
      const commande = { b: "bold", i: "italic", u: "underline" }[e.key.toLowerCase()];
      if (commande) {
        e.preventDefault();
        e.stopPropagation();
        document.execCommand("styleWithCSS", false, "true");
        document.execCommand(commande);
        changement();
      }
    }
  };

  // The same rule when the web view inserts a typed space by itself (an
  // on-screen keyboard sends no key event).
  useEffect(() => {
    const champ = el.current;
    if (!champ) return;
    const avantSaisie = (e: InputEvent) => {
      if (e.inputType !== "insertText" || e.data !== " ") return;
      if (listeAutomatique()) {
        e.preventDefault();
        changement();
      }
    };
    champ.addEventListener("beforeinput", avantSaisie);
    return () => champ.removeEventListener("beforeinput", avantSaisie);
  }, [listeAutomatique, changement]);

  const onPaste = (e: React.ClipboardEvent<HTMLDivElement>) => {
    const image = imageDuTransfert(e.clipboardData);
    if (!image) return;
    e.preventDefault();
    enregistrerImageUrl(image).then(
      ({ key, url }) => inserer(htmlImage(url, key)),
      (err) => window.alert(traduire("Échec du collage de l'image : {erreur}", { erreur: messageOf(err) })),
    );
  };

  const onClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const cible = e.target;
    if (cible instanceof HTMLImageElement && el.current?.contains(cible)) {
      choisirImage(cible);
      const autour = document.createRange();
      autour.selectNode(cible);
      const sel = document.getSelection();
      sel?.removeAllRanges();
      sel?.addRange(autour);
    } else if (imageChoisie) {
      choisirImage(null);
    }
  };

  const classes = ["champ-riche", invalide ? "champ-invalide" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <div className="champ-riche-boite">
      <div
        ref={el}
        id={id}
        className={classes}
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label={props["aria-label"] ?? placeholder}
        aria-invalid={invalide || undefined}
        data-placeholder={placeholder}
        data-vide={vide ? "1" : undefined}
        spellCheck
        onFocus={() => el.current && rappels.current.onFocus?.(el.current)}
        onBlur={() => imageChoisie && choisirImage(null)}
        onInput={() => {
          if (imageChoisie) choisirImage(null);
          changement();
        }}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onClick={onClick}
      />
      {imageChoisie && posBouton ? (
        <button
          type="button"
          className="champ-image-suppr"
          title={traduire("Supprimer l'image")}
          aria-label={traduire("Supprimer l'image")}
          style={{ top: posBouton.top, left: posBouton.left }}
          onMouseDown={(e) => e.preventDefault()}
          onClick={supprimerImageChoisie}
        >
          ×
        </button>
      ) : null}
    </div>
  );
});
