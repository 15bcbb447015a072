// The J board and the J rail without their screens: what a J card shows,
// the order of a day's cards, the groups, order and search of the tracked
// courses, and the "when" text of each course line.
import { pluriel, traduire } from "../i18n";
import { lireRefJ, RESSENTIS, type Ressenti, type SuiviJ } from "../study/methodeJ";
import { joursEntre, lireJour } from "../jours";
import { plierTexte } from "./ics";
import type { SeancePlan } from "./seances";
import { COULEUR_J } from "./vues";

export const CARTES_AVANT_DENSE = 5;
export const COURS_AVANT_RECHERCHE = 12;
export const GROUPE_ITEMS = "__items__";
export const GROUPE_SANS = "__sans__";
export const CLE_REPLIS_J = "verolune.planning.j-replies";

export const VISAGES: Readonly<Record<Ressenti, string>> = { difficile: "😣", correct: "🙂", facile: "😄" };

export interface CarteJ {
  seance: SeancePlan;
  nomJ: string;
  nomCours: string;
  /** The number of a course named "Item 123 · title", shown in bold before the title. */
  numeroItem: string | null;
  titreCours: string;
  sousTitre: string | null;
  retard: boolean;
  ressenti: { visage: string; nom: string } | null;
  couleur: string;
  suiviId: string | null;
  rang: number | null;
}

const NOM_ITEM = /^Item (\d+) · (.+)$/;

export function nomAvecItem(nom: string): { numero: string | null; titre: string } {
  const m = NOM_ITEM.exec(nom);
  return m ? { numero: m[1], titre: m[2] } : { numero: null, titre: nom };
}

export function carteJ(s: SeancePlan, suivis: ReadonlyMap<string, SuiviJ>): CarteJ {
  const i = s.titre.indexOf(" · ");
  const nomJ = i < 0 ? s.titre : s.titre.slice(0, i);
  const resteTitre = i < 0 ? "" : s.titre.slice(i + 3);
  const ref = lireRefJ(s.jRef);
  const suivi = ref ? suivis.get(ref.suiviId) : undefined;
  const passage = suivi && ref ? suivi.passages.find((p) => p.rang === ref.rang) : undefined;
  const r = passage?.ressenti ? RESSENTIS.find((x) => x.id === passage.ressenti) : undefined;
  const nomCours = suivi ? suivi.nom : resteTitre;
  const { numero, titre } = nomAvecItem(nomCours);
  return {
    seance: s,
    nomJ,
    nomCours,
    numeroItem: numero,
    titreCours: titre,
    sousTitre: suivi?.sousTitre ?? null,
    retard: !s.fait && s.raison === "en retard",
    ressenti: r ? { visage: VISAGES[r.id], nom: r.nom } : null,
    couleur: suivi?.couleur ?? COULEUR_J,
    suiviId: ref && suivi ? ref.suiviId : null,
    rang: ref && suivi ? ref.rang : null,
  };
}

const collation = new Intl.Collator("fr");

/** Not done first, then late first, then by start (untimed first), then by title. */
export function trierCartes(cartes: readonly CarteJ[]): CarteJ[] {
  return [...cartes].sort(
    (a, b) =>
      Number(a.seance.fait) - Number(b.seance.fait) ||
      Number(b.retard) - Number(a.retard) ||
      (a.seance.debut ?? -1) - (b.seance.debut ?? -1) ||
      collation.compare(a.seance.titre, b.seance.titre),
  );
}

export const estDense = (n: number) => n > CARTES_AVANT_DENSE;

export function infobulleCarte(c: CarteJ): string {
  const tete = [c.nomJ, c.nomCours, ...(c.sousTitre ? [c.sousTitre] : [])].join(" · ");
  return `${tete}\n${c.seance.fait ? traduire("Fait. Clique pour le détail") : traduire("Clique pour le cocher, glisse pour le changer de jour")}`;
}

// ---- rail ----

export interface GroupeRail {
  cle: string;
  nom: string;
  couleur: string;
  cours: SuiviJ[];
  /** Courses whose next J falls today or earlier. */
  aFaire: number;
}

const prochainJour = (s: SuiviJ) => s.etat.prochain?.jour ?? null;

/** The folded name and sub-title of a course hold the folded, trimmed query. */
export function filtrerCours(suivis: readonly SuiviJ[], requete: string): SuiviJ[] {
  const q = plierTexte(requete.trim());
  if (q === "") return [...suivis];
  return suivis.filter((s) => plierTexte(`${s.nom} ${s.sousTitre ?? ""}`).includes(q));
}

export function groupesRail(
  suivis: readonly SuiviJ[],
  matieres: ReadonlyMap<string, { name: string; color: string | null }>,
  aujourdhui: string,
): GroupeRail[] {
  const groupes = new Map<string, GroupeRail & { matiere: boolean }>();
  for (const s of suivis) {
    if (s.introuvable) continue;
    const m = s.subjectId ? matieres.get(s.subjectId) : undefined;
    const cle = m ? s.subjectId! : s.cible === "item" ? GROUPE_ITEMS : GROUPE_SANS;
    let g = groupes.get(cle);
    if (!g) {
      const nom = m ? m.name : cle === GROUPE_ITEMS ? traduire("Items") : traduire("Sans matière");
      g = { cle, nom, couleur: m?.color ?? "", cours: [], aFaire: 0, matiere: m !== undefined };
      groupes.set(cle, g);
    }
    g.cours.push(s);
    const p = prochainJour(s);
    if (p !== null && p <= aujourdhui) g.aFaire++;
  }
  const liste = [...groupes.values()];
  for (const g of liste) {
    g.cours.sort((a, b) => {
      const pa = prochainJour(a);
      const pb = prochainJour(b);
      if (pa !== pb) return pa === null ? 1 : pb === null ? -1 : pa < pb ? -1 : 1;
      return collation.compare(a.nom, b.nom);
    });
    if (g.couleur === "") g.couleur = g.cours[0]?.couleur ?? COULEUR_J;
  }
  return liste
    .sort((a, b) => Number(b.matiere) - Number(a.matiere) || collation.compare(a.nom, b.nom))
    .map(({ matiere: _m, ...g }) => g);
}

export type MarqueQuand = "retard" | "du" | null;

/** What a course line says of its next J, with the mark it carries. */
export function texteQuand(s: SuiviJ, aujourdhui: string, locale: string): { texte: string; marque: MarqueQuand } {
  if (!s.etat.demarre) return { texte: traduire("à commencer"), marque: null };
  const p = s.etat.prochain;
  if (!p) return { texte: traduire("terminé"), marque: null };
  const ecart = joursEntre(p.jour, aujourdhui);
  if (ecart > 0) return { texte: pluriel(ecart, "{j} · {n} j de retard", "{j} · {n} j de retard", { j: p.nom }), marque: "retard" };
  if (ecart === 0) return { texte: traduire("{j} · aujourd'hui", { j: p.nom }), marque: "du" };
  const j = lireJour(p.jour);
  const date = j ? new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" }).format(new Date(j.an, j.mois - 1, j.jour, 12)) : p.jour;
  return { texte: `${p.nom} · ${date.replace(/\.$/, "")}`, marque: null };
}
