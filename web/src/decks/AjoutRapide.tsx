// The quick-add panel of the card browser, and the editing of one stored note
// (the note form, or the occlusion editor for an occlusion note).
import { useEffect, useState } from "react";
import type { NoteSummary } from "../lib/localdb/lecture";
import { messageOf } from "../lib/bridge";
import { traduire } from "../lib/i18n";
import { ecrireStockage } from "../lib/stockage";
import { enregistrerImageUrl, urlImage } from "../lib/decks/images";
import { lireOcclusion } from "../lib/decks/occlusion";
import { champsDe } from "../lib/decks/faces";
import { CLE_DERNIER_TYPE, lireDernierType, typeEditeurDeNote, type TypeAjout } from "../lib/decks/editeurNote";
import { modLabel } from "../settings/raccourcis";
import { imageDuTransfert } from "../input/transfert";
import { EditeurNote } from "./EditeurNote";
import { EditeurOcclusion, type ImageOcclusion } from "./EditeurOcclusion";

const TYPES: { type: TypeAjout; libelle: string }[] = [
  { type: "cloze", libelle: "Cloze" },
  { type: "basic", libelle: "Basique" },
  { type: "basic_reversed", libelle: "+ inversée" },
  { type: "basic_typein", libelle: "Saisie" },
  { type: "image_occlusion", libelle: "Occlusion" },
];

export function AjoutRapide({ deckId, onAdded }: { deckId: string; onAdded?: () => void }) {
  const [type, setType] = useState<TypeAjout>(() => lireDernierType());
  const [image, setImage] = useState<ImageOcclusion | null>(null);

  const choisirType = (t: TypeAjout) => {
    setType(t);
    if (t !== "image_occlusion") ecrireStockage(CLE_DERNIER_TYPE, t);
  };

  const prendre = async (f: Blob | null | undefined) => {
    if (!f) return;
    try {
      setImage(await enregistrerImageUrl(f));
    } catch (err) {
      window.alert(traduire("Échec de l'image : {erreur}", { erreur: messageOf(err) }));
    }
  };

  return (
    <div
      className="nv-ajout"
      onPaste={(e) => {
        if (type !== "image_occlusion" || image) return;
        const f = imageDuTransfert(e.clipboardData);
        if (!f) return;
        e.preventDefault();
        void prendre(f);
      }}
    >
      <div className="seg nv-types" role="group" aria-label={traduire("Type de carte")}>
        {TYPES.map((t) => (
          <button key={t.type} type="button" className={type === t.type ? "on" : undefined} aria-pressed={type === t.type} onClick={() => choisirType(t.type)}>
            {traduire(t.libelle)}
          </button>
        ))}
      </div>
      {type !== "image_occlusion" ? (
        <EditeurNote deckId={deckId} type={type} onAdded={onAdded} />
      ) : image ? (
        <EditeurOcclusion deckId={deckId} image={image} onRemplacer={setImage} onRetirer={() => setImage(null)} onAdded={onAdded} />
      ) : (
        <div className="occ-ed occ-ed-vide" tabIndex={-1}>
          <p>{traduire("Colle une image ({touche}) ou choisis-en une — elle deviendra le fond à masquer.", { touche: modLabel("V") })}</p>
          <label className="btn-ghost">
            {traduire("Choisir une image…")}
            <input
              type="file"
              accept="image/*"
              hidden
              onChange={(e) => {
                void prendre(e.target.files?.[0]);
                e.target.value = "";
              }}
            />
          </label>
        </div>
      )}
    </div>
  );
}

export function ModifierNote({ note, onSaved, onCancel }: { note: NoteSummary; onSaved: () => void; onCancel?: () => void }) {
  if (note.type === "image_occlusion") return <ModifierOcclusion note={note} onSaved={onSaved} />;
  return <EditeurNote deckId={null} type={typeEditeurDeNote(note.type, champsDe(note.fields))} note={note} onSaved={onSaved} onCancel={onCancel} />;
}

function ModifierOcclusion({ note, onSaved }: { note: NoteSummary; onSaved: () => void }) {
  const occ = lireOcclusion(note.fields);
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!occ) return;
    let vivant = true;
    urlImage(occ.imageKey).then(
      (u) => vivant && setUrl(u),
      () => undefined,
    );
    return () => {
      vivant = false;
    };
  }, [occ?.imageKey]);
  if (!occ) return <div className="occ-illisible">{traduire("Occlusion illisible.")}</div>;
  if (!url) return <div className="occ-attente">{traduire("Chargement de l'image…")}</div>;
  return (
    <EditeurOcclusion
      image={{ key: occ.imageKey, url }}
      noteId={note.id}
      masquesInitiaux={occ.occlusions}
      modeInitial={occ.mode}
      onSaved={onSaved}
    />
  );
}
