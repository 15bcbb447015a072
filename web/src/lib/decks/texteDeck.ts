// Lists of cards, one per line, as spreadsheets and outside AIs write them:
// tab-, semicolon- or comma-separated, quoted cells, an optional header row
// in French or English. Plain text becomes safe HTML; a line holding a gap
// becomes a cloze note.
import type { ParsedDeck, ParsedNote } from "./paquetImporte";

type Colonne = "front" | "back" | "extra" | "tags" | "text";

const MOTS_EN_TETE: Record<Colonne, readonly string[]> = {
  front: ["front", "recto", "terme", "term", "question", "mot", "word"],
  back: ["back", "verso", "definition", "définition", "reponse", "réponse", "answer", "traduction"],
  extra: ["extra", "note", "remarque", "precision"],
  tags: ["tags", "etiquettes", "étiquettes"],
  text: ["text", "texte"],
};

const COLONNES_PAR_DEFAUT: readonly Colonne[] = ["front", "back", "extra", "tags"];

const BALISES = "br|b|i|u|em|strong|span|div|p|sub|sup|ul|ol|li|table|tbody|tr|td|th|img|a|code|pre";
const BALISE_HTML = new RegExp(`<(?:${BALISES})(?:\\s*/?>|\\s+[A-Za-z_:][-\\w:.]*\\s*=)`, "i");
const OUVERTURE_DE_TROU = /\{\{c\d+::/;

export const ERREUR_FICHIER_VIDE = "fichier vide : aucune ligne à importer";
export const ERREUR_EN_TETE_SEULE = "le fichier n'a qu'une ligne d'en-tête";
export const ERREUR_UNE_COLONNE =
  "aucune ligne n'a deux colonnes : vérifiez le séparateur (tabulation, point-virgule ou virgule)";

function colonneDuMot(cellule: string): Colonne | undefined {
  const mot = cellule.trim().toLowerCase();
  for (const c of Object.keys(MOTS_EN_TETE) as Colonne[]) if (MOTS_EN_TETE[c].includes(mot)) return c;
  return undefined;
}

/** The separator of the first line that is not blank: the most frequent; ties to tab, then ";", then ",". */
function separateurDe(texte: string): string {
  const ligne = texte.split("\n").find((l) => l.trim() !== "") ?? "";
  let meilleur = "\t";
  let compte = 0;
  for (const s of ["\t", ";", ","]) {
    const n = ligne.split(s).length - 1;
    if (n > compte) {
      meilleur = s;
      compte = n;
    }
  }
  return meilleur;
}

function decouperAvecGuillemets(texte: string, sep: string): string[][] {
  const lignes: string[][] = [];
  let ligne: string[] = [];
  let cellule = "";
  let debutDeCellule = true;
  let entreGuillemets = false;
  for (let i = 0; i < texte.length; i++) {
    const c = texte[i];
    if (entreGuillemets) {
      if (c === '"') {
        if (texte[i + 1] === '"') {
          cellule += '"';
          i++;
        } else entreGuillemets = false;
      } else cellule += c;
      continue;
    }
    if (c === '"' && debutDeCellule) {
      entreGuillemets = true;
      debutDeCellule = false;
    } else if (c === sep) {
      ligne.push(cellule);
      cellule = "";
      debutDeCellule = true;
    } else if (c === "\n") {
      ligne.push(cellule);
      lignes.push(ligne);
      ligne = [];
      cellule = "";
      debutDeCellule = true;
    } else {
      cellule += c;
      debutDeCellule = false;
    }
  }
  if (ligne.length > 0 || cellule !== "" || !debutDeCellule) {
    ligne.push(cellule);
    lignes.push(ligne);
  }
  return lignes;
}

function decouperTabulations(texte: string): string[][] {
  const lignes = texte.split("\n");
  if (lignes[lignes.length - 1] === "") lignes.pop();
  return lignes.map((l) =>
    l.split("\t").map((c) => (c.length >= 2 && c.startsWith('"') && c.endsWith('"') ? c.slice(1, -1).replace(/""/g, '"') : c)),
  );
}

function enHtml(cellule: string): string {
  const t = cellule.trim();
  if (BALISE_HTML.test(t)) return t;
  return t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>");
}

function nomDuDeck(nomDeFichier: string): string {
  const dernier = nomDeFichier.slice(nomDeFichier.lastIndexOf("/") + 1);
  const nom = dernier.replace(/\.(csv|tsv|txt)$/i, "").trim();
  return nom === "" ? "Deck importé" : nom;
}

/** A card list read into a deck; fails with one of the three texts above when nothing usable remains. */
export function lireTexteDeck(contenu: string, nomDeFichier: string): ParsedDeck {
  const texte = contenu.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n");
  const sep = separateurDe(texte);
  let lignes = (sep === "\t" ? decouperTabulations(texte) : decouperAvecGuillemets(texte, sep)).filter((l) =>
    l.some((c) => c.trim() !== ""),
  );
  if (lignes.length === 0) throw new Error(ERREUR_FICHIER_VIDE);

  let colonnes: readonly (Colonne | null)[] = COLONNES_PAR_DEFAUT;
  const premiere = lignes[0];
  const a = premiere.length >= 2 ? colonneDuMot(premiere[0]) : undefined;
  const b = premiere.length >= 2 ? colonneDuMot(premiere[1]) : undefined;
  if (a && b && a !== b) {
    colonnes = premiere.map((c) => colonneDuMot(c) ?? null);
    lignes = lignes.slice(1);
    if (lignes.length === 0) throw new Error(ERREUR_EN_TETE_SEULE);
  }

  const aDeuxColonnes = lignes.some((l) => l.length > 1 && l[1].trim() !== "");
  if (!aDeuxColonnes && !lignes.some((l) => l.some((c) => OUVERTURE_DE_TROU.test(c)))) {
    throw new Error(ERREUR_UNE_COLONNE);
  }

  let mediaManquants = 0;
  const notes: ParsedNote[] = [];
  for (const ligne of lignes) {
    const valeurs: Partial<Record<Colonne, string>> = {};
    ligne.forEach((cellule, i) => {
      const colonne = i < colonnes.length ? colonnes[i] : "extra";
      if (!colonne) return;
      const html = enHtml(cellule);
      if (html === "") return;
      valeurs[colonne] = valeurs[colonne] !== undefined ? `${valeurs[colonne]}<br>${html}` : html;
    });
    const tags = (valeurs.tags ?? "").split(/[,;\s]+/).filter((t) => t !== "");
    delete valeurs.tags;
    for (const v of Object.values(valeurs)) mediaManquants += (v.match(/<img/gi) ?? []).length;

    const trou = valeurs.text ?? (ligne.length === 1 ? valeurs.front : undefined);
    let note: ParsedNote;
    if (trou !== undefined && OUVERTURE_DE_TROU.test(trou)) {
      note = { type: "cloze", fields: { text: trou } };
    } else if (valeurs.text === undefined && valeurs.front !== undefined && OUVERTURE_DE_TROU.test(valeurs.front)) {
      // A gap written in the first column of a longer row: a basic card
      // would show its answer on the question side.
      const extra = [valeurs.back, valeurs.extra].filter((v) => v !== undefined).join("<br>");
      note = { type: "cloze", fields: { text: valeurs.front, ...(extra ? { extra } : {}) } };
    } else {
      if (valeurs.text !== undefined && valeurs.front === undefined) valeurs.front = valeurs.text;
      delete valeurs.text;
      const fields: Record<string, unknown> = {};
      for (const k of ["front", "back", "extra"] as const) if (valeurs[k] !== undefined) fields[k] = valeurs[k];
      note = { type: "basic", fields };
    }
    if (tags.length > 0) note.tags = tags;
    notes.push(note);
  }
  return { name: nomDuDeck(nomDeFichier), notes, media: new Map(), mediaManquants, source: "texte" };
}
