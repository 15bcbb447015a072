// The note form: the fields of a cloze, basic, reversed or type-in note with
// their toolbar, gap numbering, tags, context fields and pins, the warning
// when the front already exists, and the save.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState, type KeyboardEvent } from "react";
import { ChevronLeft, ChevronRight, ImagePlus, Pin, Plus, X } from "lucide-react";
import { api } from "../lib/api";
import type { NoteSummary } from "../lib/localdb/lecture";
import { messageOf } from "../lib/bridge";
import { traduire, traduireMessage } from "../lib/i18n";
import { ecrireStockage } from "../lib/stockage";
import { texteBrut } from "../lib/texte";
import { enregistrerImageUrl, resoudreImagesHtml } from "../lib/decks/images";
import { champsDe, dernierNumeroDeTrou } from "../lib/decks/faces";
import {
  CLE_PINS,
  ajouterTag,
  champPrincipal,
  champsApresEdition,
  champsDuType,
  champsEcrits,
  changerNumero,
  effetDePression,
  insererTrou,
  lirePins,
  numeroApresAjout,
  refusDeSaisie,
  reponseAJour,
  sortieDeTrou,
  typeEcrit,
  type CleChamp,
  type TypeEditeur,
} from "../lib/decks/editeurNote";
import { actionBindingsLabel, matchesAction } from "../settings/raccourcis";
import { dernierTypePointeur } from "../input/doigt";
import { ouvrirClavier } from "../input/clavier";
import { ApercuFormule, BarreFormat } from "./BarreFormat";
import { ChampRiche, htmlImage, type ChampRicheHandle } from "./ChampRiche";
import { placerCurseur, remplacerTexte, selectionDuChamp, texteDuChamp } from "./curseur";

export interface EditeurNoteHandle {
  insererImage(key: string, url: string): void;
  focaliser(): void;
}

export interface EditeurNoteProps {
  deckId?: string | null;
  type: TypeEditeur;
  sourceDocumentId?: string | null;
  note?: NoteSummary;
  onAdded?: () => void;
  onSaved?: () => void;
  onCancel?: () => void;
}

interface EntreeContexte {
  id: number;
  label: string;
  html: string;
}

const DELAI_DOUBLON = 400;
const DUREE_FLASH = 1200;

export const EditeurNote = forwardRef<EditeurNoteHandle, EditeurNoteProps>(function EditeurNote(props, ref) {
  const { deckId, type, sourceDocumentId, note, onAdded, onSaved, onCancel } = props;
  const edition = note !== undefined;
  const disposition = champsDuType(type);
  const principal = champPrincipal(type);
  const champs = useRef<Partial<Record<CleChamp, ChampRicheHandle | null>>>({});
  const contextes = useRef(new Map<number, ChampRicheHandle | null>());
  const dernier = useRef<ChampRicheHandle | null>(null);
  const forme = useRef<HTMLDivElement>(null);
  const bouton = useRef<HTMLButtonElement>(null);
  const [numero, setNumero] = useState(1);
  const numeroRef = useRef(1);
  numeroRef.current = numero;
  const [tags, setTags] = useState<string[]>([]);
  const [saisieTag, setSaisieTag] = useState("");
  const [contexte, setContexte] = useState<EntreeContexte[]>([]);
  const prochainId = useRef(1);
  const [pins, setPins] = useState(() => lirePins());
  const [occupe, setOccupe] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [flash, setFlash] = useState(false);
  const [doublon, setDoublon] = useState(false);
  const attente = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pression = useRef<number | null>(null);
  const fichier = useRef<HTMLInputElement>(null);
  const champsSource = useRef(note ? champsDe(note.fields) : {});
  // The HTML of the last focused field, for the formula preview.
  const [apercu, setApercu] = useState("");

  const champ = (k: CleChamp) => champs.current[k] ?? null;
  const htmlDe = (k: CleChamp) => champ(k)?.lireHtml() ?? "";

  const annulerVerification = () => {
    if (attente.current) clearTimeout(attente.current);
    attente.current = null;
  };

  const verifierDoublon = useCallback(() => {
    annulerVerification();
    const texte = texteBrut(champ(principal)?.lireHtml() ?? "");
    if (texte === "") {
      setDoublon(false);
      return;
    }
    attente.current = setTimeout(() => {
      attente.current = null;
      api.checkDuplicate(texte, note?.id ?? null).then(
        (r) => {
          if (reponseAJour(texte, texteBrut(champ(principal)?.lireHtml() ?? ""))) setDoublon(r.duplicate);
        },
        () => undefined,
      );
    }, DELAI_DOUBLON);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [principal, note?.id]);

  useEffect(() => annulerVerification, []);

  const surChangement = useCallback(() => {
    verifierDoublon();
    setApercu(dernier.current?.lireHtml() ?? "");
  }, [verifierDoublon]);
  const surFocus = (h: ChampRicheHandle | null) => {
    dernier.current = h;
    setApercu(h?.lireHtml() ?? "");
  };

  // An edited note: its fields with pictures made displayable, its tags and context entries.
  useEffect(() => {
    if (!note) return;
    const f = champsDe(note.fields);
    champsSource.current = f;
    let vivant = true;
    setTags(Array.isArray(f.tags) ? f.tags.filter((t): t is string => typeof t === "string") : []);
    const ctx = Array.isArray(f.context) ? f.context : [];
    const entrees = ctx
      .filter((c): c is { label?: unknown; html?: unknown } => c !== null && typeof c === "object")
      .map((c) => ({ id: prochainId.current++, label: typeof c.label === "string" ? c.label : "", html: typeof c.html === "string" ? c.html : "" }));
    setContexte(entrees);
    const texte = typeof f.text === "string" ? f.text : "";
    setNumero(Math.max(1, dernierNumeroDeTrou(texteBrut(texte))));
    void (async () => {
      for (const { cle } of champsDuType(type)) {
        const brut = typeof f[cle] === "string" ? (f[cle] as string) : "";
        const html = brut ? await resoudreImagesHtml(brut).catch(() => brut) : "";
        if (vivant) champ(cle)?.poserHtml(html);
      }
      for (const e of entrees) {
        const html = e.html ? await resoudreImagesHtml(e.html).catch(() => e.html) : "";
        if (vivant) contextes.current.get(e.id)?.poserHtml(html);
      }
      if (vivant) champ(principal)?.focaliser();
    })();
    return () => {
      vivant = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [note?.id]);

  const insererImage = (key: string, url: string) => {
    const cible = dernier.current ?? champ(principal);
    cible?.inserer(htmlImage(url, key));
    surChangement();
  };

  useImperativeHandle(ref, () => ({ insererImage, focaliser: () => champ(principal)?.focaliser() }));

  // ---- gaps ----

  const elementTrou = () => champ("text")?.element() ?? null;

  const poserTrou = () => {
    const c = champ("text");
    const el = elementTrou();
    if (!c || !el) return;
    c.focaliser();
    const texte = texteDuChamp(el);
    const sel = selectionDuChamp(el) ?? { debut: texte.length, fin: texte.length };
    const r = insererTrou(texte, sel.debut, sel.fin, numeroRef.current);
    const a = Math.min(sel.debut, sel.fin);
    const b = Math.max(sel.debut, sel.fin);
    // The text outside the selection is unchanged: only the selection is rewritten.
    remplacerTexte(el, a, b, r.texte.slice(a, r.texte.length - (texte.length - b)));
    placerCurseur(el, r.curseur);
    surChangement();
  };

  const pasTrou = (pas: number) => {
    const el = elementTrou();
    const n = numeroRef.current;
    if (!el) {
      setNumero(Math.max(1, n + pas));
      return;
    }
    const texte = texteDuChamp(el);
    const sel = selectionDuChamp(el);
    const r = changerNumero(texte, sel?.fin ?? -1, n, pas);
    numeroRef.current = r.numero;
    setNumero(r.numero);
    if (sel && r.texte !== texte) {
      // Only the opening changed: rewrite it in place.
      let debut = 0;
      while (debut < texte.length && texte[debut] === r.texte[debut]) debut++;
      let finA = texte.length;
      let finB = r.texte.length;
      while (finA > debut && finB > debut && texte[finA - 1] === r.texte[finB - 1]) {
        finA--;
        finB--;
      }
      remplacerTexte(el, debut, finA, r.texte.slice(debut, finB));
      placerCurseur(el, r.curseur);
      surChangement();
    }
  };

  const pressionTrou = () => {
    const maintenant = performance.now();
    const effet = effetDePression(maintenant, pression.current);
    pression.current = maintenant;
    if (effet === "suivant") pasTrou(1);
    else poserTrou();
  };

  // ---- keys ----

  const champsDansLOrdre = (): ChampRicheHandle[] => {
    const l: (ChampRicheHandle | null)[] = disposition.map((d) => champ(d.cle));
    for (const e of contexte) l.push(contextes.current.get(e.id) ?? null);
    return l.filter((c): c is ChampRicheHandle => c !== null);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const ne = e.nativeEvent;
    if (matchesAction(ne, "save")) {
      e.preventDefault();
      e.stopPropagation();
      void enregistrer();
      return;
    }
    if (type === "cloze") {
      if (matchesAction(ne, "cloze")) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.repeat) pressionTrou();
        return;
      }
      if (matchesAction(ne, "clozeSuivant")) {
        e.preventDefault();
        pasTrou(1);
        return;
      }
      if (matchesAction(ne, "clozePrecedent")) {
        e.preventDefault();
        pasTrou(-1);
        return;
      }
    }
    if (e.key === "Tab" && !e.ctrlKey && !e.metaKey && !e.altKey) {
      const el = elementTrou();
      if (!e.shiftKey && type === "cloze" && el && el.contains(document.activeElement)) {
        const sel = selectionDuChamp(el);
        const fin = sel && sel.debut === sel.fin ? sortieDeTrou(texteDuChamp(el), sel.fin) : null;
        if (fin !== null) {
          e.preventDefault();
          placerCurseur(el, fin);
          return;
        }
      }
      const liste = champsDansLOrdre();
      const i = liste.findIndex((c) => c.element()?.contains(document.activeElement));
      if (i < 0) return;
      if (e.shiftKey) {
        if (i === 0) return;
        e.preventDefault();
        liste[i - 1].focaliser();
      } else {
        e.preventDefault();
        if (i === liste.length - 1) bouton.current?.focus();
        else liste[i + 1].focaliser();
      }
    }
  };

  // ---- pins, tags, context ----

  const basculerPin = (k: CleChamp) => {
    setPins((avant) => {
      const apres = new Set(avant);
      if (apres.has(k)) apres.delete(k);
      else apres.add(k);
      ecrireStockage(CLE_PINS, JSON.stringify([...apres]));
      return apres;
    });
  };

  const validerTag = () => {
    setTags((t) => ajouterTag(t, saisieTag));
    setSaisieTag("");
  };

  // ---- images ----

  const choisirImage = async (f: File | undefined) => {
    if (!f) return;
    try {
      const { key, url } = await enregistrerImageUrl(f);
      insererImage(key, url);
    } catch (err) {
      window.alert(traduire("Échec de l'import : {erreur}", { erreur: messageOf(err) }));
    }
  };

  // ---- save ----

  const enregistrer = async () => {
    if (occupe) return;
    if (!edition && !deckId) return;
    const refus = refusDeSaisie(type, htmlDe(principal));
    if (refus) {
      setMessage(traduire(refus));
      champ(principal)?.focaliser();
      return;
    }
    const tactile = dernierTypePointeur();
    if (!edition && (tactile === "touch" || tactile === "pen")) ouvrirClavier();
    setMessage(null);
    annulerVerification();
    const source = champsSource.current;
    const ecrits = champsEcrits({
      type,
      champs: Object.fromEntries(disposition.map((d) => [d.cle, htmlDe(d.cle)])),
      tags: saisieTag.trim() ? ajouterTag(tags, saisieTag) : tags,
      contexte: contexte.map((e) => ({ label: e.label, html: contextes.current.get(e.id)?.lireHtml() ?? e.html })),
      sourceNoteId: typeof source.sourceNoteId === "string" ? source.sourceNoteId : null,
    });
    setOccupe(true);
    try {
      if (edition && note) {
        await api.updateNote(note.id, champsApresEdition(source, ecrits));
        setDoublon(false);
        onSaved?.();
      } else {
        await api.createNote(deckId!, typeEcrit(type), ecrits, sourceDocumentId ?? null);
        for (const d of disposition) if (!pins.has(d.cle)) champ(d.cle)?.poserHtml("");
        setContexte([]);
        const n = numeroApresAjout(pins.has("text") ? texteDuChamp(elementTrou() ?? document.createElement("div")) : null);
        numeroRef.current = n;
        setNumero(n);
        pression.current = null;
        setDoublon(false);
        setFlash(true);
        setTimeout(() => setFlash(false), DUREE_FLASH);
        champ(principal)?.focaliser();
        onAdded?.();
      }
    } catch (err) {
      setMessage(traduireMessage(messageOf(err)));
    } finally {
      setOccupe(false);
    }
  };

  // A type change empties the layout's fields; tags, context entries and pins stay.
  const typePrecedent = useRef(type);
  useEffect(() => {
    if (typePrecedent.current === type) return;
    typePrecedent.current = type;
    for (const d of champsDuType(type)) champ(d.cle)?.poserHtml("");
    setNumero(1);
    setDoublon(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [type]);

  const sansDeck = !edition && !deckId;
  const titreSansDeck = traduire("Aucun deck : choisis-en un en haut de l'écran, ou crée-le avec le bouton +.");

  return (
    <div className="ed-forme" ref={forme} onKeyDown={onKeyDown}>
      <BarreFormat champ={() => dernier.current ?? champ(principal)} onChange={surChangement}>
        {type === "cloze" && (
          <span className="barre-groupe ed-trous">
            <button
              type="button"
              className="icon-btn"
              title={traduire("Trou précédent ({touche})", { touche: actionBindingsLabel("clozePrecedent") })}
              aria-label={traduire("Trou précédent ({touche})", { touche: actionBindingsLabel("clozePrecedent") })}
              disabled={numero <= 1}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pasTrou(-1)}
            >
              <ChevronLeft size={14} aria-hidden />
            </button>
            <button
              type="button"
              className="ed-trou"
              title={traduire("Trou c{n} ({poser}). Deux fois de suite ou {suivant} : numéro suivant ; {precedent} : précédent. Tab sort du trou.", {
                n: numero,
                poser: actionBindingsLabel("cloze"),
                suivant: actionBindingsLabel("clozeSuivant"),
                precedent: actionBindingsLabel("clozePrecedent"),
              })}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pressionTrou()}
            >
              c{numero}
            </button>
            <button
              type="button"
              className="icon-btn"
              title={traduire("Trou suivant ({touche})", { touche: actionBindingsLabel("clozeSuivant") })}
              aria-label={traduire("Trou suivant ({touche})", { touche: actionBindingsLabel("clozeSuivant") })}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pasTrou(1)}
            >
              <ChevronRight size={14} aria-hidden />
            </button>
          </span>
        )}
        <button
          type="button"
          className="icon-btn"
          title={traduire("Insérer une image (ou colle-la)")}
          aria-label={traduire("Insérer une image (ou colle-la)")}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => fichier.current?.click()}
        >
          <ImagePlus size={15} aria-hidden />
        </button>
        <input
          ref={fichier}
          type="file"
          accept="image/*"
          hidden
          onChange={(e) => {
            void choisirImage(e.target.files?.[0]);
            e.target.value = "";
          }}
        />
      </BarreFormat>
      <ApercuFormule html={apercu} />

      {disposition.map((d) => (
        <div key={`${type}-${d.cle}`} className="ed-champ">
          <div className="ed-champ-tete">
            <label className="label">{traduire(d.libelle)}</label>
            <button
              type="button"
              className={pins.has(d.cle) ? "icon-btn ed-pin on" : "icon-btn ed-pin"}
              title={traduire("Épingler (garder d'une carte à l'autre)")}
              aria-label={traduire("Épingler (garder d'une carte à l'autre)")}
              aria-pressed={pins.has(d.cle)}
              onClick={() => basculerPin(d.cle)}
            >
              <Pin size={12} aria-hidden />
            </button>
          </div>
          <ChampRiche
            ref={(h) => {
              champs.current[d.cle] = h;
            }}
            placeholder={traduire(d.placeholder)}
            aria-label={traduire(d.libelle)}
            invalide={d.cle === principal && doublon}
            onFocus={() => surFocus(champ(d.cle))}
            onChange={surChangement}
          />
        </div>
      ))}
      {doublon && <p className="ed-doublon">{traduire("⚠ Une carte avec ce recto existe déjà.")}</p>}

      <div className="ed-tags">
        {tags.map((t) => (
          <span key={t} className="ed-tag">
            #{t}
            <button type="button" aria-label={traduire("Retirer")} onClick={() => setTags((l) => l.filter((x) => x !== t))}>
              <X size={11} aria-hidden />
            </button>
          </span>
        ))}
        <input
          value={saisieTag}
          placeholder={tags.length === 0 ? traduire("tags (Entrée)") : traduire("tag…")}
          aria-label={traduire("Tags")}
          onChange={(e) => setSaisieTag(e.target.value)}
          onBlur={validerTag}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === ",") {
              if (matchesAction(e.nativeEvent, "save")) return;
              e.preventDefault();
              validerTag();
            } else if (e.key === "Backspace" && saisieTag === "") {
              setTags((l) => l.slice(0, -1));
            }
          }}
        />
      </div>

      {contexte.map((e) => (
        <div key={e.id} className="ed-contexte">
          <input
            value={e.label}
            placeholder={traduire("Nom du champ (Source, Mnémo, Piège…)")}
            aria-label={traduire("Nom du champ (Source, Mnémo, Piège…)")}
            onChange={(ev) => setContexte((l) => l.map((x) => (x.id === e.id ? { ...x, label: ev.target.value } : x)))}
          />
          <button
            type="button"
            className="icon-btn"
            title={traduire("Retirer ce champ")}
            aria-label={traduire("Retirer ce champ")}
            onClick={() => setContexte((l) => l.filter((x) => x.id !== e.id))}
          >
            <X size={13} aria-hidden />
          </button>
          <ChampRiche
            ref={(h) => {
              contextes.current.set(e.id, h);
            }}
            placeholder={traduire("Contenu (caché au verso, révélé par H)")}
            onFocus={() => surFocus(contextes.current.get(e.id) ?? null)}
            onChange={surChangement}
          />
        </div>
      ))}
      <button
        type="button"
        className="btn-inline ed-ajout-contexte"
        onClick={() => setContexte((l) => [...l, { id: prochainId.current++, label: "", html: "" }])}
      >
        <Plus size={12} aria-hidden /> {traduire("Champ de contexte")}
      </button>

      {sansDeck && <p className="ed-message">⚠ {titreSansDeck}</p>}
      {message && <p className="ed-message">⚠ {message}</p>}
      <div className="ed-pied">
        {edition && onCancel && (
          <button type="button" className="link" onClick={onCancel}>
            {traduire("Annuler")}
          </button>
        )}
        {flash && <span className="ed-flash">{traduire("Carte ajoutée ✓")}</span>}
        <button
          ref={bouton}
          type="button"
          className="btn-add"
          disabled={occupe || sansDeck}
          title={sansDeck ? titreSansDeck : undefined}
          onClick={() => void enregistrer()}
        >
          {occupe ? (edition ? traduire("Enregistrement…") : traduire("Ajout…")) : edition ? traduire("Enregistrer") : traduire("Ajouter")}
        </button>
      </div>
    </div>
  );
});
